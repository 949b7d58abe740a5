// The bridge script: its method table against the command table, the fan-out of events, the
// start-up rules and the shared tables.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, it } from 'node:test';

import { FakeRuntime, makeWindow, plain, recordingConsole, repoRoot, runScript, settle }
  from './page_sandbox.mjs';

function loadBridge() {
  const runtime = new FakeRuntime();
  const log = recordingConsole();
  const window = makeWindow({ console: log.console });
  window.__VASKEL__ = runtime.object();
  runScript(window, 'js/shell-shim.js');
  return { window, runtime, log };
}

// [method, arguments, command, argument object sent (undefined: none)]
const METHOD_TABLE = [
  ['listPlans', [], 'list_plans', undefined],
  ['addPlan', [{ title: 't' }], 'add_plan', { data: { title: 't' } }],
  ['updatePlan', ['p1', { title: 'x' }], 'update_plan', { id: 'p1', patch: { title: 'x' } }],
  ['deletePlan', ['p1'], 'delete_plan', { id: 'p1' }],
  ['completePlan', ['p1'], 'complete_plan', { id: 'p1' }],
  ['reopenPlan', ['p1'], 'reopen_plan', { id: 'p1' }],
  ['snoozePlan', ['p1', 45], 'snooze_plan', { id: 'p1', minutes: 45 }],
  ['ackPlan', ['p1'], 'ack_plan', { id: 'p1' }],
  ['getSettings', [], 'get_settings', undefined],
  ['updateSettings', [{ theme: 'dark' }], 'update_settings', { patch: { theme: 'dark' } }],
  ['listTags', [], 'list_tags', undefined],
  ['saveTag', ['会议'], 'save_tag', { name: '会议', color: null }],
  ['renameTag', ['会议', '例会'], 'rename_tag', { from: '会议', to: '例会' }],
  ['deleteTag', ['会议'], 'delete_tag', { name: '会议' }],
  ['reorderTag', [['b', 'a']], 'reorder_tags', { order: ['b', 'a'] }],
  ['backupNow', [], 'backup_now', undefined],
  ['appInfo', [], 'app_info', undefined],
  ['dataCorruptedInfo', [], 'data_corrupted_info', undefined],
  ['openDayDrawer', ['2026-12-21', 1], 'open_day_drawer', { date: '2026-12-21', pet: true }],
  ['closeDayDrawer', [], 'close_day_drawer', undefined],
  ['setMainHidden', [true], 'set_main_hidden', { hidden: true }],
  ['setDrawerOverhang', [108], 'set_drawer_overhang', { px: 108 }],
  ['drawerMetrics', [], 'drawer_metrics', undefined],
  ['drawerFxReady', [], 'drawer_fx_ready', undefined],
  ['syncDrawerDate', ['2026-12-21'], 'drawer_sync_date', { date: '2026-12-21' }],
  ['openPlanEditor', [{ mode: 'new' }], 'open_plan_editor', { payload: { mode: 'new' } }],
  ['fitEditor', [540, 610], 'win_fit_editor', { width: 540, height: 610 }],
  ['showSelf', [], 'win_show_self', undefined],
  ['startDragSelf', [], 'win_start_drag_self', undefined],
  ['notifyReady', [], 'win_ready', undefined],
  ['minimize', [], 'win_minimize', undefined],
  ['toggleMaximize', [], 'win_toggle_maximize', undefined],
  ['close', [], 'win_close', undefined],
  ['hideToBar', [], 'win_hide_to_bar', undefined],
  ['restoreMain', [], 'win_restore_main', undefined],
  ['closeSelf', [], 'win_close_self', undefined],
  ['playSound', ['Ring01.wav', 0.8], 'play_sound', { file: 'Ring01.wav', volume: 0.8 }],
  ['stopSound', [], 'stop_sound', undefined],
  ['pickCustomSound', [], 'pick_custom_sound', undefined],
  ['clearCustomSound', [], 'clear_custom_sound', undefined],
  ['customSoundInfo', [], 'custom_sound_info', undefined],
  ['beginDragTop', [], 'win_begin_drag_top', undefined],
  ['endDrag', [], 'win_end_drag', undefined],
  ['hideMiniBar', [], 'win_hide_mini_bar', undefined],
  ['flushSuppressed', [], 'flush_suppressed', undefined],
  ['reminderReady', [], 'reminder_ready', undefined],
  ['getMonthlyReport', [2026, 12], 'get_monthly_report', { year: 2026, month: 12 }],
  ['exportReportHtml', [2026, 12, '<html>'], 'export_report_html',
   { year: 2026, month: 12, html: '<html>' }],
  ['setReportExcluded', [['假日']], 'set_report_excluded_tags', { names: ['假日'] }],
  ['getBiweeklyReport', [['假日']], 'get_biweekly_report', { excluded: ['假日'] }],
  ['setBiweeklyExcluded', [['假日']], 'set_biweekly_excluded_tags', { names: ['假日'] }],
  ['exportBiweeklyDocx', [['假日']], 'export_biweekly_docx', { excluded: ['假日'] }],
  ['exportJson', ['plans.json', 30, '2026-01-01', '2026-02-01'], 'export_data',
   { defaultName: 'plans.json', sinceDays: 30, dateFrom: '2026-01-01', dateTo: '2026-02-01' }],
  ['importJson', [], 'import_json', undefined],
  ['listBackups', [], 'list_backups', undefined],
  ['restoreBackup', ['20261221-101500'], 'restore_backup', { name: '20261221-101500' }],
  ['openBackupDir', [], 'open_backup_dir', undefined],
];

// Arguments left out or empty, where the bridge fills in the value the back end expects.
const DEFAULTED_ARGUMENTS = [
  ['exportJson', ['a.json', 0, '', ''], 'export_data',
   { defaultName: 'a.json', sinceDays: null, dateFrom: null, dateTo: null }],
  ['exportJson', ['a.json', -3, null, undefined], 'export_data',
   { defaultName: 'a.json', sinceDays: null, dateFrom: null, dateTo: null }],
  ['getBiweeklyReport', [], 'get_biweekly_report', { excluded: null }],
  ['exportBiweeklyDocx', [], 'export_biweekly_docx', { excluded: null }],
  ['setReportExcluded', [], 'set_report_excluded_tags', { names: [] }],
  ['setBiweeklyExcluded', [null], 'set_biweekly_excluded_tags', { names: [] }],
  ['openPlanEditor', [], 'open_plan_editor', { payload: null }],
  ['openDayDrawer', ['2026-12-21'], 'open_day_drawer', { date: '2026-12-21', pet: false }],
  ['saveTag', ['会议', '#ff0000'], 'save_tag', { name: '会议', color: null }],
];

// [method, event, handler gets the payload]
const EVENT_TABLE = [
  ['onDataChanged', 'data-changed', false],
  ['onThemeChanged', 'theme-changed', true],
  ['onDrawerDate', 'drawer-date', true],
  ['onDrawerError', 'drawer-error', true],
  ['onShowReminder', 'show-reminder', true],
  ['onReRemind', 're-remind', false],
  ['onReminderReset', 'reminder-reset', false],
  ['onMiniBarData', 'minibar-data', true],
  ['onMiniBarAlert', 'minibar-alert', true],
  ['onMainAlert', 'main-alert', true],
  ['onMainShown', 'main-shown', false],
  ['onDrawerShown', 'drawer-shown', false],
  ['onDrawerHide', 'drawer-hide', false],
  ['onSaveFailed', 'save-failed', true],
  ['onBackupResult', 'backup-result', true],
  ['onReminderSuppressed', 'reminder-suppressed', true],
  ['onAutostartFailed', 'autostart-failed', false],
];
const OWN_SUBSCRIPTION = new Set(['onMainShown', 'onDrawerShown', 'onDrawerHide']);

describe('bridge methods', () => {
  it('invoke their command with the argument object built from their parameters', async () => {
    for (const [method, args, command, sent] of [...METHOD_TABLE, ...DEFAULTED_ARGUMENTS]) {
      const { window, runtime } = loadBridge();
      await window.api[method](...args);
      const calls = runtime.commandCalls();
      assert.equal(calls.length, 1, `${method} made ${calls.length} calls`);
      assert.equal(calls[0].command, command, method);
      assert.deepEqual(calls[0].args, sent, `${method}(${JSON.stringify(args)})`);
      assert.equal(calls[0].argumentCount, sent === undefined ? 1 : 2,
                   `${method}: an argument object is sent only by methods with parameters`);
    }
  });

  it('are exactly the command methods, exportExcel and the event methods', () => {
    const { window } = loadBridge();
    const expected = new Set([...METHOD_TABLE.map((row) => row[0]), 'exportExcel',
                              ...EVENT_TABLE.map((row) => row[0])]);
    assert.deepEqual(Object.keys(window.api).sort(), [...expected].sort());
    const commands = new Set([...METHOD_TABLE.map((row) => row[2]), 'excel_pick_save',
                              'write_file_b64']);
    assert.equal(commands.size, 59);
  });

  it('match the back end\'s command table', { skip: !commandTableTool() && 'browser shell not built' },
     () => {
       const table = JSON.parse(execFileSync(commandTableTool(), ['--command-table'], { encoding: 'utf8' }));
       const ours = new Map(METHOD_TABLE.map(([method, , command]) => [command, method]));
       ours.set('excel_pick_save', 'exportExcel');
       ours.set('write_file_b64', 'exportExcel');
       const theirs = new Map(table.map((entry) => [entry.name, entry.bridge_method]));
       assert.deepEqual([...theirs.entries()].sort(), [...ours.entries()].sort());
     });

  it('return the answer unchanged, null included', async () => {
    const { window, runtime } = loadBridge();
    runtime.answers.set('close_day_drawer', null);
    runtime.answers.set('delete_plan', false);
    runtime.answers.set('get_settings', { theme: 'dark' });
    assert.equal(await window.api.closeDayDrawer(), null);
    assert.equal(await window.api.deletePlan('p1'), false);
    assert.deepEqual(plain(await window.api.getSettings()), { theme: 'dark' });
  });

  it('pass the back end\'s refusal text through as the rejection', async () => {
    const { window, runtime } = loadBridge();
    runtime.answers.set('snooze_plan', () => Promise.reject('参数 id 类型错误'));
    await assert.rejects(window.api.snoozePlan(7, 30), (error) => error === '参数 id 类型错误');
  });

  it('turn an exception thrown by the runtime at once into a rejected promise', async () => {
    const { window, runtime } = loadBridge();
    runtime.answers.set('add_plan', () => { throw new Error('channel closed'); });
    let result;
    assert.doesNotThrow(() => { result = window.api.addPlan({}); });
    await assert.rejects(result, /channel closed/);
  });
});

describe('listPlans', () => {
  const cases = [
    ['[]', []],
    ['[{"id":"a"}]', [{ id: 'a' }]],
    [[{ id: 'b' }], [{ id: 'b' }]],
    [null, null],
  ];
  it('parses a text answer and passes other answers on', async () => {
    for (const [answer, expected] of cases) {
      const { window, runtime, log } = loadBridge();
      runtime.answers.set('list_plans', answer);
      assert.deepEqual(plain(await window.api.listPlans()), expected, JSON.stringify(answer));
      assert.equal(log.lines.filter((line) => line.level === 'error').length, 0);
    }
  });

  it('gives an empty array and an error line naming list_plans for text that is not JSON',
     async () => {
       const { window, runtime, log } = loadBridge();
       runtime.answers.set('list_plans', '[{"id":');
       assert.deepEqual(plain(await window.api.listPlans()), []);
       assert.ok(log.lines.some((line) => line.level === 'error' && line.text.includes('list_plans')));
     });
});

describe('bridge events', () => {
  it('subscribe with target Any and hand each handler what its event carries', async () => {
    for (const [method, event, withPayload] of EVENT_TABLE) {
      const { window, runtime } = loadBridge();
      const seen = [];
      const subscription = window.api[method]((...args) => seen.push(plain(args)));
      assert.equal(typeof subscription.then, 'function', `${method} returns a promise`);
      await subscription;
      assert.equal(runtime.subscriptions.length, 1, method);
      assert.equal(runtime.subscriptions[0].event, event, method);
      assert.deepEqual(runtime.subscriptions[0].target, { kind: 'Any' }, method);
      runtime.emit(event, { n: 1 });
      assert.deepEqual(seen, [withPayload ? [{ n: 1 }] : []], method);
    }
  });

  it('open one native subscription per name for fan-out events and one per call otherwise',
     () => {
       for (const [method, event] of EVENT_TABLE) {
         const { window, runtime } = loadBridge();
         const first = window.api[method](() => {});
         const second = window.api[method](() => {});
         const expected = OWN_SUBSCRIPTION.has(method) ? 2 : 1;
         assert.equal(runtime.subscriptions.filter((s) => s.event === event).length, expected, method);
         if (!OWN_SUBSCRIPTION.has(method)) assert.equal(first, second, `${method}: same promise`);
       }
     });

  it('run every handler in subscription order even when one throws', () => {
    const { window, runtime, log } = loadBridge();
    const order = [];
    window.api.onDataChanged(() => { order.push('first'); throw new Error('boom'); });
    window.api.onDataChanged(() => order.push('second'));
    runtime.emit('data-changed', null);
    runtime.emit('data-changed', null);
    assert.deepEqual(order, ['first', 'second', 'first', 'second']);
    const errors = log.lines.filter((line) => line.level === 'error');
    assert.equal(errors.length, 2);
    assert.ok(errors[0].text.includes('data-changed'));
  });

  it('keep delivering to an own-subscription handler after it threw', () => {
    const { window, runtime, log } = loadBridge();
    let calls = 0;
    window.api.onDrawerShown(() => { calls += 1; throw new Error('boom'); });
    runtime.emit('drawer-shown', null);
    runtime.emit('drawer-shown', null);
    assert.equal(calls, 2);
    assert.ok(log.lines.some((line) => line.level === 'error' && line.text.includes('drawer-shown')));
  });

  it('take the payload member of the delivered object, else the argument itself', () => {
    const { window, runtime } = loadBridge();
    const seen = [];
    window.api.onDrawerDate((payload) => seen.push(plain(payload)));
    const callback = runtime.callbacks.get(runtime.subscriptions[0].handler);
    callback({ event: 'drawer-date', payload: { date: '2026-12-21' } });
    callback({ event: 'drawer-date', payload: null });
    callback('2026-12-22');
    assert.deepEqual(seen, [{ date: '2026-12-21' }, null, '2026-12-22']);
  });
});

describe('bridge start-up', () => {
  it('leaves the first window.api in place when loaded twice', () => {
    const { window, runtime } = loadBridge();
    const first = window.api;
    window.api.onDataChanged(() => {});
    runScript(window, 'js/shell-shim.js');
    assert.equal(window.api, first);
    window.api.onDataChanged(() => {});
    assert.equal(runtime.subscriptions.length, 1);
  });

  it('defines the shared tables but no window.api without the shell runtime', () => {
    for (const runtimeObject of [undefined, {}, { invoke: 'not a function' }]) {
      const log = recordingConsole();
      const window = makeWindow({ console: log.console });
      if (runtimeObject) window.__VASKEL__ = runtimeObject;
      runScript(window, 'js/shell-shim.js');
      assert.equal(window.api, undefined);
      assert.equal(typeof window.icoHTML, 'function');
      assert.equal(window.TAG_ICONS_SHARED.IDS.length, 12);
      assert.equal(log.lines.filter((line) => line.level === 'error').length, 1);
      assert.match(log.lines[0].text, /runtime/);
    }
  });

  it('says on the console that window.api is mapped', () => {
    const { log } = loadBridge();
    assert.ok(log.lines.some((line) => line.level === 'info' && line.text.includes('window.api')));
  });
});

function commandTableTool() {
  const build = process.env.VASKEL_BUILD;
  if (!build) return null;
  const tool = resolve(repoRoot, build, 'vaskel_browser_shell');
  return existsSync(tool) ? tool : null;
}
