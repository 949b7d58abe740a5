// Records the theme as the page stands right after the theme script and at its first frame,
// before anything from the back end can have arrived.
(function () {
  var seen = { atParse: document.documentElement.getAttribute('data-theme'), atFirstFrame: null,
               backgroundAtFirstFrame: null };
  window.__FIRST_PAINT__ = seen;
  requestAnimationFrame(function () {
    seen.atFirstFrame = document.documentElement.getAttribute('data-theme');
    seen.backgroundAtFirstFrame = getComputedStyle(document.body).backgroundColor;
  });
})();
