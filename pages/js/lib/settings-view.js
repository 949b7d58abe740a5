// What the settings dialog shows for the stored settings, and the values its controls send.
// Pure: no DOM, no window.api.

export const SOUND_PRESETS = ['Ring01', 'Ring02', 'custom'];
export const SOUND_DEFAULT = 'Ring01';
export const RE_REMIND_CHOICES = ['5', '30', '60', '0'];
export const KEEP_MIN = 1;
export const KEEP_MAX = 50;
export const KEEP_DEFAULT = 10;
const VOLUME_DEFAULT_PERCENT = 70;
const KB = 1024;

export function soundChoice(sound) {
  return SOUND_PRESETS.includes(sound) ? sound : SOUND_DEFAULT;
}

// The slider's position 0..100 for a stored volume 0..1.
export function volumePercent(volume) {
  if (typeof volume !== 'number' || !Number.isFinite(volume)) return VOLUME_DEFAULT_PERCENT;
  return Math.round(100 * volume);
}

export function reRemindChoice(minutes) {
  const text = minutes === undefined || minutes === null ? '30' : String(minutes);
  return RE_REMIND_CHOICES.includes(text) ? text : '30';
}

export function keepCountShown(count) {
  return typeof count === 'number' && Number.isFinite(count) && count !== 0 ? count : KEEP_DEFAULT;
}

// The whole number typed into the keep-count field (10 when it is none), within 1..50.
export function keepCountTyped(text) {
  const number = Number.parseInt(String(text ?? '').trim(), 10);
  if (Number.isNaN(number)) return KEEP_DEFAULT;
  return Math.min(KEEP_MAX, Math.max(KEEP_MIN, number));
}

// The custom ring's option and hint for custom_sound_info's answer and the stored name.
export function customRingView(info, storedName) {
  const exists = Boolean(info && info.exists === true);
  const size = exists && typeof info.size === 'number' ? info.size : 0;
  const name = typeof storedName === 'string' ? storedName : '';
  let optionText = '自定义铃声';
  if (!exists) optionText = '自定义铃声（未导入）';
  else if (name !== '') optionText = `自定义铃声（${name}）`;
  const hint = exists
    ? `已导入${name !== '' ? `：${name}` : ''} · ${Math.round(size / KB)} KB`
    : '未导入 · 支持 16-bit PCM 的 WAV，≤ 5MB';
  return { exists, optionText, optionDisabled: !exists, hint, clearShown: exists };
}

// The platform as the about box names it.
export function platformName(platform) {
  if (platform === 'win32') return 'Windows';
  if (platform === 'linux') return 'Linux';
  return platform === undefined || platform === null ? '' : String(platform);
}
