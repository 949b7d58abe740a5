# Sourced by the desktop test scripts. install_open_recorder: the desktop's default handler
# for web pages and Word documents in $HOME becomes a recorder that writes the number of its
# arguments and then each one, a line each, into $HOME/opened.PID (so nothing real opens).
install_open_recorder() {
  mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
  printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >"%s/opened.$$"\n' "$HOME" >"$HOME/record-open.sh"
  chmod +x "$HOME/record-open.sh"
  local types="text/html;application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
  printf '[Desktop Entry]\nType=Application\nName=Record open\nExec=%s %%f\nMimeType=%s\nNoDisplay=true\n' \
    "$HOME/record-open.sh" "$types" >"$XDG_DATA_HOME/applications/vaskel-record-open.desktop"
  printf '[Default Applications]\ntext/html=vaskel-record-open.desktop\n%s=vaskel-record-open.desktop\n' \
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document" >"$XDG_CONFIG_HOME/mimeapps.list"
}
