// The data folder and the paths of its files, plus the process-wide write pause that keeps a
// damaged plan file from being overwritten. Every function here is safe from any thread.
#pragma once

#include <filesystem>

namespace vaskel {

// $XDG_DATA_HOME/Vaskel/data (default ~/.local/share/Vaskel/data), computed afresh on every
// call: the first call that finds the older folder $XDG_DATA_HOME/Tarnwick moves it here.
// With neither XDG_DATA_HOME nor HOME the base is a private (0700) folder of this user.
// Creates nothing but the private fallback base; load_store creates the data folder itself.
std::filesystem::path data_dir();

// Makes the data folder and its backups folder, private to this user (0700 whatever the umask),
// and narrows them and the folder above (Vaskel) when an older copy left them open to others.
// False when the data folder could not be made.
bool prepare_data_folder();

std::filesystem::path backups_dir();      // data_dir()/backups
std::filesystem::path plans_path();       // data_dir()/plans.json
std::filesystem::path archive_path();     // data_dir()/plans-archive.json
std::filesystem::path settings_path();    // data_dir()/settings.json
std::filesystem::path tombstones_path();  // data_dir()/tombstones.json

// The write pause: set when a damaged plan file could neither be read nor renamed aside.
// Once set, flush_store refuses to write plan files until a restore replaced the data files
// (it clears the pause just before it reloads, and the reload sets it again when a file is
// still damaged) or the process ends.
bool write_paused();
void set_write_paused();
void clear_write_paused();
// Tests only.
void clear_write_paused_for_testing();

}  // namespace vaskel
