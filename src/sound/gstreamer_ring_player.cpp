#include "sound/gstreamer_ring_player.h"

#include <gst/gst.h>

#include <iostream>
#include <mutex>

#include "base/mutex.h"

namespace vaskel {
namespace {

// playbin's "flags": audio only, so a ring never asks for a video or text output.
constexpr int kPlayFlagAudio = 1 << 1;

bool gstreamer_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) {
      std::cerr << "play_sound: GStreamer 初始化失败: " << (error ? error->message : "?") << '\n';
    }
    if (error) g_error_free(error);
  });
  return ready;
}

}  // namespace

struct GstreamerRingPlayer::Pipeline {
  Mutex mutex;
  std::string audio_sink;
  GstElement* playbin VASKEL_GUARDED_BY(mutex) = nullptr;  // made on the first play
  // Whether a ring was started and not stopped since.
  bool started VASKEL_GUARDED_BY(mutex) = false;

  // The pipeline goes to NULL, which also flushes its bus, so messages of earlier rings never
  // pile up although nobody watches the bus.
  void halt() VASKEL_REQUIRES(mutex) {
    if (playbin) gst_element_set_state(playbin, GST_STATE_NULL);
    started = false;
  }

  bool ensure_playbin() VASKEL_REQUIRES(mutex) {
    if (playbin) return true;
    if (!gstreamer_ready()) return false;
    playbin = gst_element_factory_make("playbin", "vaskel-ring");
    if (!playbin) {
      std::cerr << "play_sound: GStreamer 缺少 playbin\n";
      return false;
    }
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "flags", kPlayFlagAudio, nullptr);
    if (GstElement* sink = gst_element_factory_make(audio_sink.c_str(), nullptr)) {
      g_object_set(playbin, "audio-sink", sink, nullptr);  // playbin takes the floating ref
    }
    return true;
  }
};

GstreamerRingPlayer::GstreamerRingPlayer(std::string audio_sink) : pipeline_(std::make_unique<Pipeline>()) {
  pipeline_->audio_sink = std::move(audio_sink);
}

GstreamerRingPlayer::~GstreamerRingPlayer() {
  MutexLock lock(pipeline_->mutex);
  pipeline_->halt();
  if (pipeline_->playbin) gst_object_unref(pipeline_->playbin);
}

void GstreamerRingPlayer::play_file(const std::filesystem::path& path) {
  MutexLock lock(pipeline_->mutex);
  if (!pipeline_->ensure_playbin()) return;
  pipeline_->halt();
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(path.c_str(), &error);
  if (!uri) {
    if (error) g_error_free(error);
    return;
  }
  g_object_set(pipeline_->playbin, "uri", uri, nullptr);
  g_free(uri);
  // Asynchronous: the state change completes on GStreamer's own threads.
  if (gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    pipeline_->started = true;
  } else {
    pipeline_->halt();
  }
}

void GstreamerRingPlayer::stop() {
  MutexLock lock(pipeline_->mutex);
  pipeline_->halt();
}

bool GstreamerRingPlayer::playing(std::int64_t wait_ms) {
  MutexLock lock(pipeline_->mutex);
  if (!pipeline_->playbin || !pipeline_->started) return false;
  GstState state = GST_STATE_NULL;
  GstState pending = GST_STATE_NULL;
  const GstStateChangeReturn result = gst_element_get_state(
      pipeline_->playbin, &state, &pending, static_cast<GstClockTime>(wait_ms) * GST_MSECOND);
  return result != GST_STATE_CHANGE_FAILURE && state == GST_STATE_PLAYING;
}

}  // namespace vaskel
