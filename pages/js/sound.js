// The one way pages play rings: through the back end's "play_sound", with the page's own
// audio of the same ring when the back end cannot play. A classic script that defines
// window.AppSound; loaded after theme.js and before the bridge.
(function (root) {
  'use strict';

  var PRESETS = ['Ring01', 'Ring02', 'custom'];
  var DEFAULT = 'Ring01';
  var DEFAULT_VOLUME = 0.7;
  // The custom ring lives only in the back end; the page falls back to the first ring.
  var FALLBACK_FILES = {
    Ring01: 'sounds/Ring01.wav',
    Ring02: 'sounds/Ring02.wav',
    custom: 'sounds/Ring01.wav',
  };

  var fallbackAudio = {}; // preset -> audio element, made on first use

  function presetOf(name) {
    return PRESETS.indexOf(name) >= 0 ? name : DEFAULT;
  }

  function volumeOf(volume) {
    return typeof volume === 'number' && isFinite(volume) ? volume : DEFAULT_VOLUME;
  }

  function playFallback(name, volume) {
    try {
      var audio = fallbackAudio[name];
      if (!audio) {
        audio = new root.Audio(FALLBACK_FILES[name]);
        fallbackAudio[name] = audio;
      }
      audio.volume = Math.min(1, Math.max(0, volume));
      audio.currentTime = 0;
      var started = audio.play();
      if (started && typeof started.catch === 'function') started.catch(function () {});
    } catch (error) {
      // A page that may not play sound stays silent.
    }
  }

  function silenceFallback() {
    Object.keys(fallbackAudio).forEach(function (name) {
      try {
        fallbackAudio[name].pause();
        fallbackAudio[name].currentTime = 0;
      } catch (error) {
        // Nothing more to stop.
      }
    });
  }

  function play(name, volume) {
    var preset = presetOf(name);
    var level = volumeOf(volume);
    var api = root.api;
    if (!api || typeof api.playSound !== 'function') {
      playFallback(preset, level);
      return;
    }
    var answer;
    try {
      answer = api.playSound(preset, level);
    } catch (error) {
      playFallback(preset, level);
      return;
    }
    if (answer && typeof answer.then === 'function') {
      answer.then(null, function () { playFallback(preset, level); });
    } else if (!answer) {
      playFallback(preset, level);
    }
  }

  function stop() {
    var api = root.api;
    if (api && typeof api.stopSound === 'function') {
      try {
        var answer = api.stopSound();
        if (answer && typeof answer.then === 'function') answer.then(null, function () {});
      } catch (error) {
        // The page's own audio is silenced below either way.
      }
    }
    // Also after a back-end stop: a ring that fell back to the page's audio plays here.
    silenceFallback();
  }

  root.AppSound = { play: play, stop: stop, PRESETS: PRESETS.slice(), DEFAULT: DEFAULT };
})(window);
