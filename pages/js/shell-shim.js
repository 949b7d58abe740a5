// The page bridge: maps window.api methods onto the window shell's commands and events, and
// defines the tables that several pages share (tag icons, interface icons, snooze choices).
// Loaded by every page after theme.js and before the page's own scripts. A classic script
// on purpose: everything after it may rely on window.api being there.
(function (root) {
  'use strict';

  // ---- Shared tables (defined even when the bridge cannot be set up) -------------------

  // 24 by 24 line drawings, stroked in the current colour.
  var TAG_PATHS = {
    'f-work': '<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h6"/><path d="M14 3l5 5v3"/>' +
        '<path d="M9 9h4M9 13h5M9 17h2"/><path d="M20.5 13.5l-5.5 5.5-2.5.5.5-2.5 5.5-5.5z"/>',
    'f-phone': '<path d="M5 4h3.5l1.8 4.2-2.2 1.4a11 11 0 0 0 6.3 6.3l1.4-2.2L20 15.5V19a1.5' +
        ' 1.5 0 0 1-1.6 1.5A16.5 16.5 0 0 1 3.5 5.6 1.5 1.5 0 0 1 5 4z"/>',
    'f-meet': '<circle cx="12" cy="6" r="2.2"/><circle cx="5.5" cy="9" r="1.9"/>' +
        '<circle cx="18.5" cy="9" r="1.9"/><path d="M3 14h18"/><path d="M5 14v6M19 14v6"/>' +
        '<path d="M9 11.5h6"/>',
    'f-life': '<path d="M4 5h16l-8 8z"/><path d="M12 13v7M8 20h8"/>' +
        '<path d="M16.5 5a3 3 0 1 1 3.3 2.9"/>',
    'f-check': '<path d="M4 17a8 8 0 0 1 16 0"/><path d="M3 17h18v2H3z"/>' +
        '<path d="M10 9V6.5a2 2 0 0 1 4 0V9"/>',
    'f-study': '<path d="M3 5.5c3-1 6-1 9 1 3-2 6-2 9-1V19c-3-1-6-1-9 1-3-2-6-2-9-1z"/>' +
        '<path d="M12 6.5V20"/>',
    'f-project': '<path d="M5 21V3"/><path d="M5 4h12l-2.5 4L17 12H5"/>',
    'f-report': '<circle cx="12" cy="5" r="2.2"/><path d="M8.5 12a3.5 3.5 0 0 1 7 0"/>' +
        '<path d="M6 12h12l-1.5 9h-9z"/><path d="M12 15v3"/>',
    'f-travel': '<rect x="3" y="7" width="18" height="13" rx="2"/>' +
        '<path d="M9 7V5a1.5 1.5 0 0 1 1.5-1.5h3A1.5 1.5 0 0 1 15 5v2"/>' +
        '<path d="M8 7v13M16 7v13"/>',
    'f-health': '<path d="M12 20s-8-4.7-8-10.5A4.5 4.5 0 0 1 12 7a4.5 4.5 0 0 1 8 2.5' +
        'C20 15.3 12 20 12 20z"/><path d="M5 12h4l1.5-2.5 2 5L14 12h5"/>',
    'f-other': '<path d="M3 12.5V4h8.5l9 9-8.5 8.5z"/><circle cx="7.5" cy="8.5" r="1.5"/>',
    'f-activity': '<path d="M2.5 10L12 4l9.5 6z"/><path d="M4.5 10v10M19.5 10v10"/>' +
        '<path d="M9 20v-5h6v5"/><path d="M2.5 20h19"/>',
  };

  var TAG_DEFAULT = {
    '日常': 'f-work', '项目': 'f-project', '会议': 'f-meet', '汇报': 'f-report',
    '考培': 'f-study', '学习': 'f-study', '出差': 'f-travel', '检查': 'f-check',
    '验收': 'f-check', '协调': 'f-phone', '沟通': 'f-phone', '健康': 'f-health',
    '活动': 'f-activity', '假日': 'f-life', '生活': 'f-life', '工作': 'f-work',
  };

  root.TAG_ICONS_SHARED = {
    PATHS: TAG_PATHS,
    DEFAULT: TAG_DEFAULT,
    IDS: Object.keys(TAG_PATHS),
  };

  root.KESTO_ICO = {
    'x': '<path d="M6 6l12 12M18 6L6 18"/>',
    'square': '<rect x="5" y="5" width="14" height="14" rx="1.5"/>',
    'minibar': '<path d="M4 4h16"/><path d="M12 20V8"/><path d="M7.5 12.5L12 8l4.5 4.5"/>',
    'menu': '<path d="M4 6h16M4 12h16M4 18h16"/>',
    'caret-d': '<path d="M6 9l6 6 6-6"/>',
    'caret-u': '<path d="M6 15l6-6 6 6"/>',
    'arrow-up': '<path d="M12 20V4"/><path d="M5.5 10.5L12 4l6.5 6.5"/>',
    'arrow-down': '<path d="M12 4v16"/><path d="M5.5 13.5L12 20l6.5-6.5"/>',
    'play': '<path d="M7 4.5v15L19.5 12z"/>',
    'dots': '<circle cx="5" cy="12" r="1.3"/><circle cx="12" cy="12" r="1.3"/>' +
        '<circle cx="19" cy="12" r="1.3"/>',
    'repeat': '<path d="M17 2.5l3.5 3.5L17 9.5"/><path d="M3.5 11.5V10a4 4 0 0 1 4-4h13"/>' +
        '<path d="M7 21.5L3.5 18 7 14.5"/><path d="M20.5 12.5V14a4 4 0 0 1-4 4h-13"/>',
    'clock': '<circle cx="12" cy="13" r="7.5"/><path d="M12 9v4l2.5 2.5"/>' +
        '<path d="M3.5 5.5l3-2.5M20.5 5.5l-3-2.5"/>',
    'stopwatch': '<circle cx="12" cy="14" r="7"/><path d="M12 10.5V14"/>' +
        '<path d="M10 2.5h4M12 2.5V7"/><path d="M18 7.5l1.5-1.5"/>',
    'trash': '<path d="M4 7h16"/><path d="M9.5 7V4.5h5V7"/>' +
        '<path d="M6 7l1 13h10l1-13"/><path d="M10 11v5M14 11v5"/>',
    'folder': '<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5h4.5l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5' +
        'a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"/>',
    'pencil': '<path d="M15.5 4.5l4 4L8 20H4v-4z"/><path d="M13 7l4 4"/>',
    'warn': '<path d="M12 3.5L2.5 20h19z"/><path d="M12 10v4.5"/><path d="M12 17.3v.2"/>',
    'gear': '<circle cx="12" cy="12" r="3"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3' +
        'M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/>' +
        '<circle cx="12" cy="12" r="6.5"/>',
    'chart': '<path d="M4 20h16"/><path d="M6.5 20v-7M11 20V6M15.5 20v-10M20 20v-4"/>',
    'chart-up': '<path d="M3.5 20h17"/><path d="M4 16l5-5 3.5 3.5L20 7"/>' +
        '<path d="M15 7h5v5"/>',
    'note': '<path d="M5 3.5h10l4 4v13H5z"/><path d="M15 3.5v4h4"/>' +
        '<path d="M8.5 12h7M8.5 16h5"/>',
    'bell': '<path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z"/>' +
        '<path d="M10 20.5a2 2 0 0 0 4 0"/>',
    'steth': '<path d="M6 3.5v5a4 4 0 0 0 8 0v-5"/><path d="M10 12.5V15a5 5 0 0 0 10 0v-1"/>' +
        '<circle cx="20" cy="11.5" r="2"/>',
    'screen': '<rect x="3" y="4" width="18" height="12.5" rx="1.5"/>' +
        '<path d="M8.5 20.5h7M12 16.5v4"/>',
    'floppy': '<path d="M4 4h13l3 3v13H4z"/><path d="M8 4v5h7V4"/>' +
        '<rect x="7.5" y="13" width="9" height="7"/>',
    'calendar': '<rect x="3.5" y="5" width="17" height="15.5" rx="1.5"/>' +
        '<path d="M3.5 10h17"/><path d="M8 3v4M16 3v4"/>',
    'download': '<path d="M12 3.5v12"/><path d="M7 10.5l5 5 5-5"/><path d="M4 20h16"/>',
    'upload': '<path d="M12 15.5v-12"/><path d="M7 8.5l5-5 5 5"/><path d="M4 20h16"/>',
    'fire': '<path d="M12 21a6.5 6.5 0 0 1-6.5-6.5c0-3.8 3-6 4-10 2.7 1.8 4.2 4.2 4.5 6.5' +
        ' 1-.8 1.6-1.9 1.8-3.2 1.7 1.7 2.7 4 2.7 6.7A6.5 6.5 0 0 1 12 21z"/>' +
        '<path d="M12 21a2.8 2.8 0 0 1-2.8-2.8c0-1.7 1.4-2.6 2.8-4.2 1.4 1.6 2.8 2.5 2.8 4.2' +
        'A2.8 2.8 0 0 1 12 21z"/>',
    'undo': '<path d="M4 4.5v5h5"/><path d="M4.5 9.5A8 8 0 1 1 4 13"/>',
  };

  root.icoHTML = function icoHTML(name, cls) {
    var inner = Object.prototype.hasOwnProperty.call(root.KESTO_ICO, name) ?
        root.KESTO_ICO[name] : undefined;
    if (typeof inner !== 'string') return '';
    var className = cls ? 'ico ' + cls : 'ico';
    return '<svg class="' + className + '" viewBox="0 0 24 24" fill="none"' +
        ' stroke="currentColor" stroke-width="1.9" stroke-linecap="round"' +
        ' stroke-linejoin="round" aria-hidden="true">' + inner + '</svg>';
  };

  root.KESTO_SNOOZE_OPTS = [30, 60, 240, 'custom'];

  root.renderSnoozeOptions = function renderSnoozeOptions(select, minutes) {
    if (!select) return;
    var doc = select.ownerDocument || root.document;
    while (select.options.length) select.remove(0);
    root.KESTO_SNOOZE_OPTS.forEach(function (entry) {
      var option = doc.createElement('option');
      option.value = String(entry);
      if (entry === 'custom') option.textContent = '自定义';
      else if (entry >= 60) option.textContent = (entry / 60) + ' 小时';
      else option.textContent = entry + ' 分钟';
      select.appendChild(option);
    });
    var wanted = minutes === -1 ? 'custom' : String(minutes ? minutes : 30);
    select.value = wanted;
    if (select.value !== wanted) select.value = '30';
  };

  // ---- The bridge ---------------------------------------------------------------------

  if (root.api) return;

  var runtime = root.__VASKEL__;
  if (!runtime || typeof runtime.invoke !== 'function') {
    console.error('[bridge] the window shell runtime (window.__VASKEL__) is missing;' +
                  ' window.api is not available');
    return;
  }

  function invoke(command, args) {
    try {
      return Promise.resolve(args === undefined ? runtime.invoke(command) :
                                                  runtime.invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function deliverGuarded(name, handler, payload, withPayload) {
    try {
      if (withPayload) handler(payload);
      else handler();
    } catch (error) {
      console.error('[bridge] handler of event "' + name + '" failed:', error);
    }
  }

  function payloadOf(argument) {
    if (argument !== null && typeof argument === 'object' &&
        Object.prototype.hasOwnProperty.call(argument, 'payload')) {
      return argument.payload;
    }
    return argument;
  }

  // One subscription with the shell; `deliver` gets the payload.
  function subscribeNative(name, deliver) {
    try {
      var handle = runtime.transformCallback(function (argument) {
        deliver(payloadOf(argument));
      });
      return invoke('plugin:event|listen',
                    { event: name, target: { kind: 'Any' }, handler: handle });
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // name -> { handlers: [], subscription: Promise }
  var registry = new Map();

  function fanOut(name, withPayload) {
    return function (handler) {
      var entry = registry.get(name);
      if (!entry) {
        entry = { handlers: [], subscription: null };
        registry.set(name, entry);
      }
      entry.handlers.push(handler);
      if (!entry.subscription) {
        entry.subscription = subscribeNative(name, function (payload) {
          entry.handlers.slice().forEach(function (each) {
            deliverGuarded(name, each, payload, withPayload);
          });
        });
      }
      return entry.subscription;
    };
  }

  // Events whose every listener has a subscription of its own.
  function ownSubscription(name) {
    return function (handler) {
      return subscribeNative(name, function () {
        deliverGuarded(name, handler, undefined, false);
      });
    };
  }

  function orNull(value) { return value === undefined ? null : value; }
  function orEmptyList(value) { return value === undefined || value === null ? [] : value; }
  function orNullList(value) { return value === undefined || value === null ? null : value; }

  var api = {
    listPlans: function () {
      return invoke('list_plans').then(function (answer) {
        if (typeof answer !== 'string') return answer;
        try {
          return JSON.parse(answer);
        } catch (error) {
          console.error('[bridge] list_plans answered text that is not JSON:', error);
          return [];
        }
      });
    },
    addPlan: function (data) { return invoke('add_plan', { data: data }); },
    updatePlan: function (id, patch) { return invoke('update_plan', { id: id, patch: patch }); },
    deletePlan: function (id) { return invoke('delete_plan', { id: id }); },
    completePlan: function (id) { return invoke('complete_plan', { id: id }); },
    reopenPlan: function (id) { return invoke('reopen_plan', { id: id }); },
    snoozePlan: function (id, minutes) {
      return invoke('snooze_plan', { id: id, minutes: minutes });
    },
    ackPlan: function (id) { return invoke('ack_plan', { id: id }); },

    getSettings: function () { return invoke('get_settings'); },
    updateSettings: function (patch) { return invoke('update_settings', { patch: patch }); },
    listTags: function () { return invoke('list_tags'); },
    // Pages never choose a tag's colour; the back end picks one.
    saveTag: function (name) { return invoke('save_tag', { name: name, color: null }); },
    renameTag: function (from, to) { return invoke('rename_tag', { from: from, to: to }); },
    deleteTag: function (name) { return invoke('delete_tag', { name: name }); },
    reorderTag: function (order) { return invoke('reorder_tags', { order: order }); },
    backupNow: function () { return invoke('backup_now'); },
    appInfo: function () { return invoke('app_info'); },
    dataCorruptedInfo: function () { return invoke('data_corrupted_info'); },

    openDayDrawer: function (date, pet) {
      return invoke('open_day_drawer', { date: date, pet: !!pet });
    },
    closeDayDrawer: function () { return invoke('close_day_drawer'); },
    setMainHidden: function (hidden) { return invoke('set_main_hidden', { hidden: hidden }); },
    setDrawerOverhang: function (px) { return invoke('set_drawer_overhang', { px: px }); },
    drawerMetrics: function () { return invoke('drawer_metrics'); },
    drawerFxReady: function () { return invoke('drawer_fx_ready'); },
    syncDrawerDate: function (date) { return invoke('drawer_sync_date', { date: date }); },

    openPlanEditor: function (payload) {
      return invoke('open_plan_editor', { payload: orNull(payload) });
    },
    fitEditor: function (width, height) {
      return invoke('win_fit_editor', { width: width, height: height });
    },
    showSelf: function () { return invoke('win_show_self'); },
    startDragSelf: function () { return invoke('win_start_drag_self'); },
    notifyReady: function () { return invoke('win_ready'); },
    minimize: function () { return invoke('win_minimize'); },
    toggleMaximize: function () { return invoke('win_toggle_maximize'); },
    close: function () { return invoke('win_close'); },
    hideToBar: function () { return invoke('win_hide_to_bar'); },
    restoreMain: function () { return invoke('win_restore_main'); },
    closeSelf: function () { return invoke('win_close_self'); },

    playSound: function (file, volume) {
      return invoke('play_sound', { file: file, volume: volume });
    },
    stopSound: function () { return invoke('stop_sound'); },
    pickCustomSound: function () { return invoke('pick_custom_sound'); },
    clearCustomSound: function () { return invoke('clear_custom_sound'); },
    customSoundInfo: function () { return invoke('custom_sound_info'); },
    beginDragTop: function () { return invoke('win_begin_drag_top'); },
    endDrag: function () { return invoke('win_end_drag'); },
    hideMiniBar: function () { return invoke('win_hide_mini_bar'); },
    flushSuppressed: function () { return invoke('flush_suppressed'); },
    reminderReady: function () { return invoke('reminder_ready'); },

    getMonthlyReport: function (year, month) {
      return invoke('get_monthly_report', { year: year, month: month });
    },
    exportReportHtml: function (year, month, html) {
      return invoke('export_report_html', { year: year, month: month, html: html });
    },
    setReportExcluded: function (names) {
      return invoke('set_report_excluded_tags', { names: orEmptyList(names) });
    },
    getBiweeklyReport: function (excluded) {
      return invoke('get_biweekly_report', { excluded: orNullList(excluded) });
    },
    setBiweeklyExcluded: function (names) {
      return invoke('set_biweekly_excluded_tags', { names: orEmptyList(names) });
    },
    exportBiweeklyDocx: function (excluded) {
      return invoke('export_biweekly_docx', { excluded: orNullList(excluded) });
    },

    exportExcel: function (plans) { return exportExcel(plans); },
    exportJson: function (defaultName, sinceDays, dateFrom, dateTo) {
      return invoke('export_data', {
        defaultName: defaultName,
        sinceDays: sinceDays > 0 ? sinceDays : null,
        dateFrom: dateFrom ? dateFrom : null,
        dateTo: dateTo ? dateTo : null,
      });
    },
    importJson: function () { return invoke('import_json'); },
    listBackups: function () { return invoke('list_backups'); },
    restoreBackup: function (name) { return invoke('restore_backup', { name: name }); },
    openBackupDir: function () { return invoke('open_backup_dir'); },

    onDataChanged: fanOut('data-changed', false),
    onThemeChanged: fanOut('theme-changed', true),
    onDrawerDate: fanOut('drawer-date', true),
    onDrawerError: fanOut('drawer-error', true),
    onShowReminder: fanOut('show-reminder', true),
    onReRemind: fanOut('re-remind', false),
    onReminderReset: fanOut('reminder-reset', false),
    onMiniBarData: fanOut('minibar-data', true),
    onMiniBarAlert: fanOut('minibar-alert', true),
    onMainAlert: fanOut('main-alert', true),
    onMainShown: ownSubscription('main-shown'),
    onDrawerShown: ownSubscription('drawer-shown'),
    onDrawerHide: ownSubscription('drawer-hide'),
    onSaveFailed: fanOut('save-failed', true),
    onBackupResult: fanOut('backup-result', true),
    onReminderSuppressed: fanOut('reminder-suppressed', true),
    onAutostartFailed: fanOut('autostart-failed', false),
  };

  // ---- Excel export -------------------------------------------------------------------

  var SHEETJS_SOURCE = 'vendor/xlsx.full.min.js';
  var sheetLoad = null;  // the pending or finished load, shared by concurrent exports

  function loadSheetJs() {
    if (root.XLSX) return Promise.resolve(root.XLSX);
    if (sheetLoad) return sheetLoad;
    var doc = root.document;
    sheetLoad = new Promise(function (resolve) {
      var script = doc.createElement('script');
      script.src = SHEETJS_SOURCE;
      script.onload = function () { resolve(root.XLSX || null); };
      script.onerror = function () {
        // Forget the failed load so that the next export tries again.
        if (script.parentNode) script.parentNode.removeChild(script);
        sheetLoad = null;
        resolve(null);
      };
      doc.head.appendChild(script);
    });
    return sheetLoad;
  }

  var IMPORTANCE_LABELS = { 2: '一般', 3: '中等', 4: '重要', 5: '紧急' };
  var REPEAT_LABELS = { none: '不重复', daily: '每天', weekly: '每周', monthly: '每月' };
  var COLUMN_WIDTHS = [20, 6, 30, 44, 36, 12, 18, 9, 10, 18, 18, 9, 18];

  function two(number) { return (number < 10 ? '0' : '') + number; }

  function localMinute(text) {
    if (!text) return '';
    var date = new Date(text);
    if (isNaN(date.getTime())) return '';
    return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) +
        ' ' + two(date.getHours()) + ':' + two(date.getMinutes());
  }

  function textOr(value) { return value === undefined || value === null ? '' : String(value); }

  function excelRow(plan, index) {
    plan = plan || {};
    var importance = plan.importance;
    var label = Object.prototype.hasOwnProperty.call(IMPORTANCE_LABELS, importance) ?
        IMPORTANCE_LABELS[importance] : '中等';
    var repeat = Object.prototype.hasOwnProperty.call(REPEAT_LABELS, plan.repeat) ?
        REPEAT_LABELS[plan.repeat] : '不重复';
    return {
      'ID': textOr(plan.id),
      '序号': index + 1,
      '标题': textOr(plan.title),
      '内容': textOr(plan.content),
      '小结': textOr(plan.summary),
      '重要性': label + '(' + textOr(importance) + ')',
      '提醒时间': localMinute(plan.remindAt),
      '重复': repeat,
      '状态': plan.status === 'done' ? '已完成' : '进行中',
      '创建时间': localMinute(plan.createdAt),
      '完成时间': localMinute(plan.completedAt),
      '稍后次数': typeof plan.snoozed === 'number' && plan.snoozed ? plan.snoozed : 0,
      '标签': Array.isArray(plan.tags) ? plan.tags.join('、') : '',
    };
  }

  function todayCompact() {
    var now = new Date();
    return '' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate());
  }

  // Slices keep every String.fromCharCode call below the engines' argument limits.
  function base64Of(bytes) {
    var chunks = [];
    for (var start = 0; start < bytes.length; start += 32768) {
      chunks.push(String.fromCharCode.apply(null, bytes.subarray(start, start + 32768)));
    }
    return root.btoa(chunks.join(''));
  }

  function exportExcel(plans) {
    return loadSheetJs().then(function (XLSX) {
      if (!XLSX) return { ok: false, error: 'SheetJS 加载失败' };
      var rows = (plans || []).map(excelRow);
      var sheet = XLSX.utils.json_to_sheet(rows);
      sheet['!cols'] = COLUMN_WIDTHS.map(function (width, column) {
        return column === 0 ? { wch: width, hidden: true } : { wch: width };
      });
      var book = XLSX.utils.book_new();
      XLSX.utils.book_append_sheet(book, sheet, '工作计划');
      var bytes = new Uint8Array(XLSX.write(book, { bookType: 'xlsx', type: 'array' }));
      var defaultName = '工作计划-' + todayCompact() + '.xlsx';
      return invoke('excel_pick_save', { defaultName: defaultName }).then(function (path) {
        if (!path) return { ok: false, canceled: true };
        return invoke('write_file_b64', { path: path, dataB64: base64Of(bytes) })
            .then(function (answer) {
              if (answer && answer.ok) return { ok: true, count: rows.length };
              return answer || { ok: false, error: '写入失败' };
            });
      });
    });
  }

  root.api = api;
  console.info('[bridge] window.api is mapped onto the window shell');
})(window);
