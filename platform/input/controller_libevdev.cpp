// The controllers of the machine: /dev/input/event* nodes read through
// libevdev, non-blocking. A controller that goes away (unplugged) is looked
// for again on every acquire: at its old node first, then at any node of
// the folder with the same identity (name, ids, unique id) that no other
// controller of the same source holds.
#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/input/controller_evdev.h"

namespace Tarnwick::Platform {

namespace {

using tInUse = std::set<std::string>;

const char* textOr(const char* text) { return text ? text : ""; }

bool sameIdentity(const tEvdevDescription& a, const tEvdevDescription& b) {
  return a.name == b.name && a.uniq == b.uniq && a.bustype == b.bustype && a.vendor == b.vendor &&
         a.product == b.product;
}

// The event nodes of a folder in number order.
std::vector<std::string> eventNodes(const std::string& directory) {
  std::vector<std::pair<long, std::string>> found;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
      char* end = nullptr;
      const long number = std::strtol(entry->d_name + 5, &end, 10);
      if (end == entry->d_name + 5 || *end) continue;
      found.emplace_back(number, directory + "/" + entry->d_name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> nodes;
  for (auto& f : found) nodes.push_back(std::move(f.second));
  return nodes;
}

class cChannelFile final : public cEvdevChannel {
 public:
  cChannelFile(std::string directory, std::shared_ptr<tInUse> inUse)
      : directory_(std::move(directory)), inUse_(std::move(inUse)) {}
  ~cChannelFile() override { close(); }

  // Opens one node and reads its description; false when it is no input
  // device or cannot be opened.
  bool openPath(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) < 0) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    device_ = device;
    path_ = path;
    syncing_ = false;
    describe();
    inUse_->insert(path_);
    return true;
  }

  bool open() override {
    if (device_) return true;
    const tEvdevDescription wanted = description_;
    const std::string oldPath = path_;
    auto matches = [&](const std::string& path) {
      if (inUse_->count(path) || !openPath(path)) return false;
      if (sameIdentity(description_, wanted)) return true;
      close();
      return false;
    };
    bool found = !oldPath.empty() && matches(oldPath);
    for (const std::string& path : eventNodes(directory_)) {
      if (found) break;
      if (path != oldPath) found = matches(path);
    }
    if (!found) {
      description_ = wanted;
      path_ = oldPath;
    }
    return found;
  }

  void close() override {
    if (device_) libevdev_free(device_);
    if (fd_ >= 0) ::close(fd_);
    if (fd_ >= 0) inUse_->erase(path_);
    device_ = nullptr;
    fd_ = -1;
  }

  bool isOpen() const override { return device_ != nullptr; }
  const tEvdevDescription& description() const override { return description_; }

  eRead next(input_event& event) override {
    if (!device_) return eRead::Lost;
    for (;;) {
      const int rc =
          libevdev_next_event(device_, syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &event);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS) return eRead::Event;
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // Events were dropped: libevdev now replays the differences.
        if (!syncing_) {
          syncing_ = true;
          continue;
        }
        return eRead::Event;
      }
      if (rc == -EAGAIN) {
        if (!syncing_) return eRead::Empty;
        // The replay is over: commit the state it brought.
        syncing_ = false;
        event = evdevEvent(EV_SYN, SYN_REPORT, 0);
        return eRead::Event;
      }
      if (rc == -EINTR) continue;
      return eRead::Lost;  // ENODEV when unplugged, or any read error
    }
  }

  // Linux has no focus-bound access to input devices; a controller is read
  // whatever window is in front. It is not grabbed, so other programs keep
  // seeing it.
  bool cooperativeLevelSet(uintptr_t) override { return true; }

 private:
  void describe() {
    tEvdevDescription& d = description_;
    d = tEvdevDescription{};
    d.name = textOr(libevdev_get_name(device_));
    d.phys = textOr(libevdev_get_phys(device_));
    d.uniq = textOr(libevdev_get_uniq(device_));
    d.bustype = static_cast<uint16_t>(libevdev_get_id_bustype(device_));
    d.vendor = static_cast<uint16_t>(libevdev_get_id_vendor(device_));
    d.product = static_cast<uint16_t>(libevdev_get_id_product(device_));
    if (libevdev_has_event_type(device_, EV_ABS)) {
      for (unsigned code = 0; code < ABS_CNT; ++code) {
        if (!libevdev_has_event_code(device_, EV_ABS, code)) continue;
        const input_absinfo* info = libevdev_get_abs_info(device_, code);
        if (!info) continue;
        d.axes.push_back({static_cast<uint16_t>(code), info->minimum, info->maximum, info->value});
      }
    }
    if (libevdev_has_event_type(device_, EV_KEY)) {
      for (unsigned code = 0; code < KEY_CNT; ++code) {
        if (!libevdev_has_event_code(device_, EV_KEY, code)) continue;
        d.keys.push_back(static_cast<uint16_t>(code));
        if (libevdev_get_event_value(device_, EV_KEY, code)) d.keysDown.push_back(static_cast<uint16_t>(code));
      }
    }
  }

  std::string directory_;
  std::shared_ptr<tInUse> inUse_;
  std::string path_;
  int fd_ = -1;
  libevdev* device_ = nullptr;
  bool syncing_ = false;
  tEvdevDescription description_;
};

class cSourceEvdev final : public cControllerSource {
 public:
  explicit cSourceEvdev(std::string directory)
      : directory_(std::move(directory)), inUse_(std::make_shared<tInUse>()) {}

  std::vector<std::unique_ptr<cControllerDevice>> enumerate() override {
    std::vector<std::unique_ptr<cControllerDevice>> devices;
    int joystick = 0;
    for (const std::string& path : eventNodes(directory_)) {
      if (inUse_->count(path)) continue;
      auto channel = std::make_unique<cChannelFile>(directory_, inUse_);
      if (!channel->openPath(path) || !evdevIsController(channel->description())) continue;
      devices.push_back(std::make_unique<cControllerDeviceEvdev>(std::move(channel), joystick++));
    }
    return devices;
  }

 private:
  std::string directory_;
  std::shared_ptr<tInUse> inUse_;
};

}  // namespace

std::unique_ptr<cControllerSource> controllerSourceEvdev(const char* directory) {
  return std::make_unique<cSourceEvdev>(directory ? directory : "/dev/input");
}

}  // namespace Tarnwick::Platform
