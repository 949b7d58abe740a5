// The way the main page and the day drawer show a plan: in the editor window, through
// "open_plan_editor", with the page's own dialogs as the fallback when that window cannot be
// asked for.

// While the fallback opens the page's dialog, the request must not go back to the window.
let fallingBack = false;

// Sends the editor payload to the editor window. Answers false when the page must show it
// itself (no bridge, or a fallback is running); otherwise true, and should the command fail,
// `openInPage(payload)` shows it here instead (none given: nothing is shown).
export function openPlanCard(payload, openInPage = null) {
  const bridge = window.api;
  if (fallingBack || !bridge || typeof bridge.openPlanEditor !== 'function') return false;
  let sent;
  try {
    sent = bridge.openPlanEditor(payload === undefined ? null : payload);
  } catch (error) {
    console.warn('[openPlanCard] 调用异常，回退内嵌卡片', error);
    return false;
  }
  Promise.resolve(sent).catch((error) => {
    console.warn('[openPlanCard] 打开独立编辑窗失败，回退内嵌卡片', error);
    if (typeof openInPage !== 'function') return;
    fallingBack = true;
    try {
      openInPage(payload);
    } finally {
      fallingBack = false;
    }
  });
  return true;
}
