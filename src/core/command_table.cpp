/*
 * Holds the fixed list of command names with their bridge methods and answers lookups in it.
 * CommandRegistry checks a name here when a command is registered, so a handler for a name that is
 * not listed is refused at that point, not when a page calls it. The data is constant, so reading
 * it needs no lock.
 */
#include "core/command_table.h"

#include <array>

namespace vaskel {

namespace {

// The array size is kCommandCount, so a new row needs that constant raised too. Too many rows do
// not compile; too few would leave rows with empty names at the end, and is_table_command would
// then accept an empty name. Command names must be unique, but a bridge method may serve two
// commands, as "exportExcel" does.
constexpr std::array<CommandInfo, kCommandCount> kCommands{{
    {"list_plans", "listPlans"},
    {"add_plan", "addPlan"},
    {"update_plan", "updatePlan"},
    {"delete_plan", "deletePlan"},
    {"complete_plan", "completePlan"},
    {"reopen_plan", "reopenPlan"},
    {"snooze_plan", "snoozePlan"},
    {"ack_plan", "ackPlan"},
    {"get_settings", "getSettings"},
    {"update_settings", "updateSettings"},
    {"list_tags", "listTags"},
    {"save_tag", "saveTag"},
    {"rename_tag", "renameTag"},
    {"delete_tag", "deleteTag"},
    {"reorder_tags", "reorderTag"},
    {"backup_now", "backupNow"},
    {"app_info", "appInfo"},
    {"data_corrupted_info", "dataCorruptedInfo"},
    {"open_day_drawer", "openDayDrawer"},
    {"close_day_drawer", "closeDayDrawer"},
    {"set_main_hidden", "setMainHidden"},
    {"set_drawer_overhang", "setDrawerOverhang"},
    {"drawer_metrics", "drawerMetrics"},
    {"drawer_fx_ready", "drawerFxReady"},
    {"drawer_sync_date", "syncDrawerDate"},
    {"open_plan_editor", "openPlanEditor"},
    {"win_fit_editor", "fitEditor"},
    {"win_show_self", "showSelf"},
    {"win_start_drag_self", "startDragSelf"},
    {"win_ready", "notifyReady"},
    {"win_minimize", "minimize"},
    {"win_toggle_maximize", "toggleMaximize"},
    {"win_close", "close"},
    {"win_hide_to_bar", "hideToBar"},
    {"win_restore_main", "restoreMain"},
    {"win_close_self", "closeSelf"},
    {"play_sound", "playSound"},
    {"stop_sound", "stopSound"},
    {"pick_custom_sound", "pickCustomSound"},
    {"clear_custom_sound", "clearCustomSound"},
    {"custom_sound_info", "customSoundInfo"},
    {"win_begin_drag_top", "beginDragTop"},
    {"win_end_drag", "endDrag"},
    {"win_hide_mini_bar", "hideMiniBar"},
    {"flush_suppressed", "flushSuppressed"},
    {"reminder_ready", "reminderReady"},
    {"get_monthly_report", "getMonthlyReport"},
    {"export_report_html", "exportReportHtml"},
    {"set_report_excluded_tags", "setReportExcluded"},
    {"get_biweekly_report", "getBiweeklyReport"},
    {"set_biweekly_excluded_tags", "setBiweeklyExcluded"},
    {"export_biweekly_docx", "exportBiweeklyDocx"},
    {"excel_pick_save", "exportExcel"},
    {"write_file_b64", "exportExcel"},
    {"export_data", "exportJson"},
    {"import_json", "importJson"},
    {"list_backups", "listBackups"},
    {"restore_backup", "restoreBackup"},
    {"open_backup_dir", "openBackupDir"},
}};

}  // namespace

// The span points at static data and stays valid for the whole run.
std::span<const CommandInfo> command_table() { return kCommands; }

// Compares command names only: "add_plan" is found, while its bridge method "addPlan" is not.
bool is_table_command(std::string_view name) {
  for (const CommandInfo& command : kCommands) {
    if (command.name == name) return true;
  }
  return false;
}

}  // namespace vaskel
