// A small offline LV2 host on lilv: loads a plugin (from a bundle folder or the installed ones), connects
// every port (controls to values, audio to block buffers, atom ports to empty sequences) and runs blocks.
// Shared by the plugin's tests and the benchmark that compares it with other reverbs.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ulvetta::testing {

// The URID map the host hands to plugins: URIs numbered from 1 in order of first use.
class UridMap {
 public:
  // The new number is computed before the insertion, so the first URI gets 1 and the next new one
  // 2; a repeated URI finds its old entry, the computed number is dropped and the existing id
  // comes back.
  LV2_URID id(const char* uri) {
    const auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
    // Only new URIs are appended, so a URI's position in uris_ is always its id minus 1.
    if (added) uris_.push_back(&it->first);
    return it->second;
  }
  // Id 0 and any id never handed out give null; the pointer stays usable as long as the map keeps
  // the key.
  const char* uri(LV2_URID id) const { return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr; }
  LV2_URID_Map* map() { return &map_; }
  LV2_URID_Unmap* unmap() { return &unmap_; }

 private:
  std::map<std::string, LV2_URID> ids_;
  std::vector<const std::string*> uris_;  // the keys of ids_ by number; a map's keys stay where they are
  // Both structs carry this object's address as their handle, and the captureless lambdas convert
  // to the plain function pointers LV2 expects.
  LV2_URID_Map map_{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->id(uri); }};
  LV2_URID_Unmap unmap_{this,
                        [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->uri(id); }};
};

// Build it, check ok(), set controls by symbol, then activate and run blocks; all buffers and
// options are members the plugin holds pointers into, which is why copying is deleted. Control
// values, state and presets all pass through the same controls_ array.
class Lv2Host {
 public:
  static constexpr int32_t kMaxBlock = 8192;

  // bundles: folders holding manifest.ttl (with a trailing slash or not); none for the installed plugins.
  Lv2Host(const std::vector<std::string>& bundles, const std::string& uri, double rate) : world_(lilv_world_new()) {
    // With no bundles, every installed plugin is loaded; otherwise only the specifications, the
    // plugin classes and the named bundles.
    if (bundles.empty()) {
      lilv_world_load_all(world_);
    } else {
      lilv_world_load_specifications(world_);
      lilv_world_load_plugin_classes(world_);
      for (const std::string& bundle : bundles) {
        // Given "b" or "b/", the folder URI is built from "b/" in both cases.
        const std::string folder = bundle.back() == '/' ? bundle : bundle + "/";
        LilvNode* node = lilv_new_file_uri(world_, nullptr, folder.c_str());
        lilv_world_load_bundle(world_, node);
        lilv_node_free(node);
      }
    }
    LilvNode* u = lilv_new_uri(world_, uri.c_str());
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), u);
    lilv_node_free(u);
    // An unknown URI leaves instance_ null, so ok() is false and no ports are connected.
    if (!plugin_) return;
    // The block-length options and the rate that plugins built with common frameworks insist on.
    rate_ = static_cast<float>(rate);
    // Minimum block 1, maximum and nominal kMaxBlock; rate_ is kept as a float because the option
    // is typed Float.
    const LV2_URID intType = urids_.id(LV2_ATOM__Int), floatType = urids_.id(LV2_ATOM__Float);
    options_[0] = {LV2_OPTIONS_INSTANCE, 0, urids_.id(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock_};
    options_[1] = {LV2_OPTIONS_INSTANCE, 0, urids_.id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock_};
    options_[2] = {LV2_OPTIONS_INSTANCE, 0, urids_.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
                   &maxBlock_};
    options_[3] = {LV2_OPTIONS_INSTANCE, 0, urids_.id(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate_};
    // The all-zero entry ends the options list.
    options_[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    features_[0] = {LV2_URID__map, urids_.map()};
    features_[1] = {LV2_URID__unmap, urids_.unmap()};
    features_[2] = {LV2_OPTIONS__options, options_};
    // This feature carries no data; it only announces that blocks never exceed the maximum.
    features_[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The plugin's schedule calls come back to scheduleWork with this host as handle.
    schedule_ = {this, &Lv2Host::scheduleWork};
    features_[4] = {LV2_WORKER__schedule, &schedule_};
    // Five features are filled, and the sixth slot stays null to end the list.
    for (int i = 0; i < 5; ++i) featureList_[i] = &features_[i];
    instance_ = lilv_plugin_instantiate(plugin_, rate, featureList_);
    if (!instance_) return;
    connectPorts();
  }
  // An active instance is deactivated before it is freed, and the world goes last because plugin_
  // belongs to it.
  ~Lv2Host() {
    if (instance_) {
      if (active_) lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
  }
  Lv2Host(const Lv2Host&) = delete;
  Lv2Host& operator=(const Lv2Host&) = delete;

  bool ok() const { return instance_ != nullptr; }
  LilvWorld* world() const { return world_; }
  UridMap& urids() { return urids_; }

  // The value of a control port by symbol; false for an unknown symbol.
  bool setControl(const std::string& symbol, float value) {
    auto it = controlBySymbol_.find(symbol);
    if (it == controlBySymbol_.end()) return false;
    // The port is connected to this element, so the plugin reads the value at the next run.
    controls_[it->second] = value;
    return true;
  }
  float control(const std::string& symbol) const {
    auto it = controlBySymbol_.find(symbol);
    // An unknown symbol reads as 0.
    return it == controlBySymbol_.end() ? 0.0f : controls_[it->second];
  }

  void activate() {
    // active_ makes repeated activate or deactivate calls harmless.
    if (!active_) lilv_instance_activate(instance_);
    active_ = true;
  }
  void deactivate() {
    if (active_) lilv_instance_deactivate(instance_);
    active_ = false;
  }

  // Runs one block of frames (at most kMaxBlock) of planar stereo through the plugin.
  void run(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames) {
    // A mono plugin has one input buffer, so both copies land there and the right channel wins;
    // with one output, outL and outR both receive it.
    std::memcpy(audioIn_[0].data(), inL, frames * sizeof(float));
    std::memcpy(audioIn_[audioIn_.size() > 1 ? 1 : 0].data(), inR, frames * sizeof(float));
    // Atom buffers are reset every block because the plugin may have written into the output
    // sequences during the last run.
    resetAtoms();
    lilv_instance_run(instance_, frames);
    // Responses queued by work during this run reach the plugin only now, followed by end_run.
    deliverResponses();
    std::memcpy(outL, audioOut_[0].data(), frames * sizeof(float));
    std::memcpy(outR, audioOut_[audioOut_.size() > 1 ? 1 : 0].data(), frames * sizeof(float));
  }

  // The plugin's state and the control values, as a session saves them; null on failure.
  LilvState* saveState() {
    // Control port values are read through portValue, and only plain, portable data is asked for.
    return lilv_state_new_from_instance(plugin_, instance_, urids_.map(), nullptr, nullptr, nullptr, nullptr,
                                        &Lv2Host::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        nullptr);
  }
  void restoreState(const LilvState* state) {
    // Stored port values come back through setPortValue into controls_.
    lilv_state_restore(state, instance_, &Lv2Host::setPortValue, this, 0, nullptr);
  }
  // Applies a preset of the loaded bundles by its URI; false when there is no such preset.
  bool applyPreset(const std::string& uri) {
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    // The preset's description is loaded into the world first so the state can be built from it.
    lilv_world_load_resource(world_, node);
    LilvState* state = lilv_state_new_from_world(world_, urids_.map(), node);
    lilv_node_free(node);
    if (!state) return false;
    restoreState(state);
    lilv_state_free(state);
    return true;
  }

 private:
  // The worker runs at once on the calling thread; its responses reach the plugin after the block.
  const LV2_Worker_Interface* worker() const {
    return static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
  }
  // The work runs synchronously inside the plugin's own schedule call, so it happens during run();
  // without a worker interface the request fails.
  static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
    auto* host = static_cast<Lv2Host*>(self);
    const LV2_Worker_Interface* w = host->instance_ ? host->worker() : nullptr;
    if (!w || !w->work) return LV2_WORKER_ERR_UNKNOWN;
    return w->work(lilv_instance_get_handle(host->instance_), &Lv2Host::respond, host, size, data);
  }
  static LV2_Worker_Status respond(LV2_Worker_Respond_Handle self, uint32_t size, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied so they outlive the call that handed them over.
    static_cast<Lv2Host*>(self)->responses_.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
  }
  void deliverResponses() {
    const LV2_Worker_Interface* w = worker();
    if (!w) return;
    for (const auto& r : responses_)
      if (w->work_response)
        w->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(r.size()), r.data());
    responses_.clear();
    if (w->end_run) w->end_run(lilv_instance_get_handle(instance_));
  }

  // Hands lilv a pointer into controls_, typed as a 4-byte atom Float; unknown symbols give null,
  // and that port is skipped.
  static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Lv2Host*>(self);
    auto it = host->controlBySymbol_.find(symbol);
    if (it == host->controlBySymbol_.end()) return nullptr;
    *size = sizeof(float);
    *type = host->urids_.id(LV2_ATOM__Float);
    return &host->controls_[it->second];
  }
  static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto* host = static_cast<Lv2Host*>(self);
    // Values of any other size or type are ignored, and setControl ignores unknown symbols.
    if (size == sizeof(float) && type == host->urids_.id(LV2_ATOM__Float))
      host->setControl(symbol, *static_cast<const float*>(value));
  }

  void connectPorts() {
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    // Sized to every port so it can be indexed by port number; it is not resized afterwards, so
    // the connected pointers stay put.
    controls_.assign(count, 0.0f);
    std::vector<float> mins(count), maxs(count), defaults(count);
    // lilv reports NaN where a port declares no value, so those defaults become 0 below.
    lilv_plugin_get_port_ranges_float(plugin_, mins.data(), maxs.data(), defaults.data());
    LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
    LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    audioIn_.reserve(count);
    audioOut_.reserve(count);
    atoms_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
      // Any port not marked as input is treated as an output.
      const bool in = lilv_port_is_a(plugin_, port, input);
      if (lilv_port_is_a(plugin_, port, audio)) {
        auto& list = in ? audioIn_ : audioOut_;
        // Each audio buffer holds kMaxBlock zeroed floats, the most run() may pass.
        list.emplace_back(kMaxBlock, 0.0f);
        lilv_instance_connect_port(instance_, i, list.back().data());
      } else if (lilv_port_is_a(plugin_, port, control)) {
        controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        controlBySymbol_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = i;
        lilv_instance_connect_port(instance_, i, &controls_[i]);
      } else if (lilv_port_is_a(plugin_, port, atom)) {
        atoms_.push_back({in, std::vector<uint8_t>(8192, 0)});
        lilv_instance_connect_port(instance_, i, atoms_.back().buffer.data());
      } else {
        // Ports of any other kind, such as CV, are connected to null.
        lilv_instance_connect_port(instance_, i, nullptr);
      }
    }
    for (LilvNode* n : {input, audio, control, atom}) lilv_node_free(n);
    resetAtoms();
  }

  // Inputs hold an empty event sequence; outputs offer their whole buffer.
  void resetAtoms() {
    for (AtomBuffer& a : atoms_) {
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a.buffer.data());
      seq->atom.type = a.input ? urids_.id(LV2_ATOM__Sequence) : urids_.id(LV2_ATOM__Chunk);
      seq->atom.size = a.input ? sizeof(LV2_Atom_Sequence_Body)
                               : static_cast<uint32_t>(a.buffer.size() - sizeof(LV2_Atom));
      seq->body.unit = 0;
      seq->body.pad = 0;
    }
  }

  struct AtomBuffer {
    bool input;
    std::vector<uint8_t> buffer;
  };

  LilvWorld* world_;
  UridMap urids_;
  // options_ points at these two and at rate_, so they must stay members.
  int32_t minBlock_ = 1, maxBlock_ = kMaxBlock;
  float rate_ = 0.0f;
  LV2_Options_Option options_[5] = {};
  LV2_Feature features_[5] = {};
  const LV2_Feature* featureList_[6] = {};
  LV2_Worker_Schedule schedule_{};
  // Filled by respond during a run and emptied after each block.
  std::vector<std::vector<uint8_t>> responses_;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  bool active_ = false;
  std::vector<float> controls_;
  std::map<std::string, uint32_t> controlBySymbol_;
  std::vector<std::vector<float>> audioIn_, audioOut_;
  std::vector<AtomBuffer> atoms_;
};

}  // namespace ulvetta::testing
