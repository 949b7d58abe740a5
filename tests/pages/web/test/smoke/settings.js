// The settings dialog, the about box and the completion review in WebKitGTK, in the real
// program (tests/pages/gtk/seeds/settings.mjs): the dialog opens with the stored values and
// inside the window, the theme chosen there is applied and stored (tests/pages/gtk/run.sh
// then finds it in settings.json), the about box names the desktop shell, and the review
// counts today's completion.
const byId = (id) => document.getElementById(id);
const shown = (id) => !byId(id).hidden && byId(id).classList.contains('show');

export default async function settingsSmoke(kit) {
  await kit.check('starts', () => kit.waitFor(() => document.body.dataset.ready === 'main', 'start-up'));
  if (document.querySelector('.overdue-notice')) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));

  await kit.check('settings-dialog', async () => {
    byId('btnSettings').click();
    await kit.waitFor(() => shown('settingsModal') && byId('customSoundHint').textContent !== '', 'the dialog');
    kit.equal([byId('sVolume').value, byId('volLabel').textContent, byId('sSnooze').value, byId('sReRemind').value, byId('sKeep').value],
              ['35', '35%', '60', '5', '12'], 'the stored values');
    kit.equal(byId('customSoundHint').textContent, '未导入 · 支持 16-bit PCM 的 WAV，≤ 5MB', 'the custom ring hint');
    const box = byId('settingsModal').querySelector('.modal').getBoundingClientRect();
    kit.equal(box.top >= 0 && box.bottom <= window.innerHeight, true, `dialog inside the window (${box.top}..${box.bottom})`);
  });

  await kit.check('theme', async () => {
    byId('themeSeg').querySelector('button[data-theme="dark"]').click();
    await kit.waitFor(() => [...byId('toasts').children].some((toast) => toast.textContent === '已切换到深色'), 'the toast');
    kit.equal(document.documentElement.dataset.theme, 'dark', 'applied');
    kit.equal((await window.api.getSettings()).theme, 'dark', 'stored');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await kit.waitFor(() => byId('settingsModal').hidden, 'closed by Escape');
  });

  await kit.check('about', async () => {
    byId('btnAbout').click();
    await kit.waitFor(() => byId('aboutMeta').children.length === 4, 'the meta line');
    const meta = [...byId('aboutMeta').children].map((item) => item.textContent);
    kit.equal(meta[1], 'Linux', 'the platform');
    kit.equal(/^窗口框架 WebKitGTK/.test(meta[2]), true, `the shell: ${meta[2]}`);
    byId('aboutCloseBtn').click();
    await kit.waitFor(() => byId('aboutModal').hidden, 'closed');
  });

  await kit.check('review', async () => {
    byId('btnReview').click();
    const figures = await kit.waitFor(() => document.querySelectorAll('.review-dialog .rv-num').length === 4 &&
      [...document.querySelectorAll('.review-dialog .rv-num')].map((num) => num.textContent), 'the review');
    kit.equal(figures, ['1', '1', '1', '1'], 'today, week, open today, total');
    document.querySelector('.review-dialog .btn.primary').click();
    kit.equal(document.querySelector('.review-dialog'), null, 'closed');
  });
}
