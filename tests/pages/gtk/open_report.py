#!/usr/bin/python3
"""Opens a saved monthly report from its file in a WebKitGTK web view, as a browser on
another computer would: http and https go to a proxy that does not exist, and every resource
the page asks for is recorded. Runs the document's own controls (sorting, the filter, the
tabs) inside it, prints one line "ok NAME" or "FAIL NAME: DETAIL" a check, and photographs
the window. Needs an X display.
Usage: open_report.py REPORT.html SHOT.png"""

import json
import pathlib
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

CHECKS = r"""
(() => {
  const results = [];
  const check = (name, body) => {
    try { const detail = body(); results.push([name, detail === true ? '' : String(detail)]); }
    catch (error) { results.push([name, String(error && error.message || error)]); }
  };
  const data = JSON.parse(document.getElementById('kesto-report-data').textContent);
  const rows = () => [...document.querySelectorAll('#rpTbody tr')].map((row) => [...row.cells].map((cell) => cell.textContent));
  const hostile = data.done.map((row) => row.title).find((title) => title.includes('</script>'));
  check('figures', () => {
    const figures = [...document.querySelectorAll('.fig .v')].map((value) => value.textContent);
    return figures.length >= 5 && figures[0] === String(data.done.length) || `figures ${figures}, ${data.done.length} done`;
  });
  check('charts', () => {
    const ring = document.querySelectorAll('svg.ring circle.seg').length;
    const bars = document.querySelectorAll('svg.bars rect').length;
    return ring >= 1 && bars >= 4 || `ring ${ring}, bars ${bars}`;
  });
  check('logo', () => {
    const images = [...document.images];
    return images.length === 1 && images[0].naturalWidth === 96 || `${images.length} images, ${images[0] && images[0].naturalWidth} wide`;
  });
  check('hostile-title-is-text', () => {
    if (!hostile) return 'no hostile title in the data';
    if (window.__hit !== undefined) return 'its script ran';
    return rows().some((row) => row[0] === hostile) || 'not shown as text';
  });
  check('sorting-with-carets', () => {
    const head = document.querySelector('.rp-table th[data-k="result"]');
    head.click();
    const up = head.classList.contains('sorted') && head.querySelector('.arr path').getAttribute('d');
    head.click();
    const down = head.querySelector('.arr path').getAttribute('d');
    const order = rows().map((row) => row[6]);
    return up === 'M6.4 14.6 12 9l5.6 5.6' && down === 'M6.4 9.4 12 15l5.6-5.6' && order[0] === '无期限' ||
      `${up} / ${down} / ${order}`;
  });
  check('filter', () => {
    const search = document.getElementById('rpSearch');
    search.value = ' ONERROR ';
    search.dispatchEvent(new Event('input'));
    const shown = rows();
    const count = document.getElementById('rpCount').textContent;
    search.value = '';
    search.dispatchEvent(new Event('input'));
    return shown.length === 1 && shown[0][0] === hostile && count === '1 条' || `${JSON.stringify(shown)} ${count}`;
  });
  check('tabs', () => {
    document.querySelector('.rp-tab[data-tab="pend"]').click();
    const pending = rows().length;
    const hidden = getComputedStyle(document.querySelector('th.col-done')).display === 'none';
    const sorted = document.querySelectorAll('th.sorted').length;
    document.querySelector('.rp-tab[data-tab="done"]').click();
    return pending === Math.max(1, data.pending.length) && hidden && sorted === 0 || `pending ${pending}, hidden ${hidden}, sorted ${sorted}`;
  });
  return JSON.stringify(results);
})()
"""


def main():
    report, shot = pathlib.Path(sys.argv[1]).resolve(), sys.argv[2]
    lines = []
    requests = []

    context = WebKit2.WebContext.new_ephemeral()
    dead = WebKit2.NetworkProxySettings.new("http://127.0.0.1:9", None)
    context.get_website_data_manager().set_network_proxy_settings(WebKit2.NetworkProxyMode.CUSTOM, dead)
    view = WebKit2.WebView.new_with_context(context)
    window = Gtk.Window(title="report-webkit")
    window.set_default_size(1100, 900)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    def on_resource(_view, _resource, request):
        requests.append(request.get_uri())

    def finish():
        own = report.as_uri()
        other = [uri for uri in requests if uri != own and not uri.startswith("data:")]
        lines.append("ok no-network-request" if not other else "FAIL no-network-request: " + " ".join(other))
        xid = window.get_window().get_xid()
        taken = subprocess.run(["import", "-window", str(xid), shot], capture_output=True)
        lines.append("ok screenshot" if taken.returncode == 0 else "FAIL screenshot: " + taken.stderr.decode())
        Gtk.main_quit()

    def on_checked(source, result):
        try:
            value = source.evaluate_javascript_finish(result)
            for name, problem in json.loads(value.to_string()):
                lines.append(f"ok {name}" if problem == "" else f"FAIL {name}: {problem}")
        except GLib.Error as error:
            lines.append("FAIL checks-run: " + error.message)
        # The table drawn back to its first state, then photographed once painted.
        GLib.timeout_add(800, lambda: (finish(), False)[1])

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            view.evaluate_javascript(CHECKS, -1, None, None, None, on_checked)

    view.connect("resource-load-started", on_resource)
    view.connect("load-changed", on_load)
    GLib.timeout_add_seconds(60, lambda: (lines.append("FAIL finished-in-time: no answer after 60 s"), Gtk.main_quit()))
    view.load_uri(report.as_uri())
    Gtk.main()
    print("\n".join(lines), flush=True)
    return 0 if all(line.startswith("ok ") for line in lines) else 1


if __name__ == "__main__":
    sys.exit(main())
