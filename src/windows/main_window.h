// The main window (label "main", page index.html): creation, showing and restoring (also when
// the day drawer stands in for it), activation from the tray, a second start or the reminder
// bar, the minimum size and its corrections, the auto-hide guard and the page-load rule of
// the window creators. Its state (the auto-hide guard, the pending activation) is AppState's.
//
// Every function reaches windows only through the shell, so all of them may be called from
// any thread unless said; delayed steps run on the shell's timers and hand window work to the
// main thread through the shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/window_labels.h"
#include "shell/shell.h"

namespace vaskel {

inline constexpr LogicalSize kMainSize{1280, 820};
inline constexpr LogicalSize kMainMinSize{1040, 660};
inline constexpr std::int64_t kAutoHideGuardMs = 1200;
inline constexpr std::int64_t kDrawerHideDelayMs = 190;
inline constexpr std::int64_t kSizeGuardStepMs = 140;
inline constexpr int kSizeGuardMaxCorrections = 2;
inline constexpr double kSizeGuardTolerance = 2;
// A width below this is raised to the minimum width.
inline constexpr double kMinWidthTest = 1039;

// Creates the main window, hidden; it shows itself once its page has loaded. Ok without
// doing anything when a window "main" exists. From another thread, waits for the main thread.
Status create_main_window(Shell& shell);

// The page-load hook of "main": shows the window when loading finished.
void main_on_page_load(Shell& shell, const std::string& label, PageLoad event);

// Shows, restores and focuses main, taking it back from the day drawer; creates it when
// missing (then it shows itself when loaded).
void show_main_window(Shell& shell);

// The entry of the tray, a second start, win_restore_main and set_main_hidden(false). While the
// day drawer is visible, tells it to hide and shows main 190 ms later; requests made while that
// delayed show is pending do nothing.
void activate_main_window(Shell& shell);
// The delayed show's last step; main thread.
void finish_activate_main(Shell& shell);
// Whether a delayed show is under way.
bool main_activation_pending(const Shell& shell);

// Keeps main at or above its minimum size; with ShowMain::kYes also brings it up.
enum class ShowMain { kNo, kYes };
void ensure_main_min_size(Shell& shell, ShowMain show);

// Sets AppState's autoHideGuard and clears it 1200 ms after the latest arm: each arm takes a
// new generation, and a clear from an earlier arm does nothing.
void arm_auto_hide_guard(Shell& shell);

// Sends event::kMainShown without payload.
void emit_main_shown(Shell& shell);

}  // namespace vaskel
