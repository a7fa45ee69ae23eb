#pragma once

#include "platform/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ov::testing {

/// A fake /sys in a temporary folder, laid out as the kernel lays out the parts the link readers
/// look at: devices under devices/, the buses' and classes' folders of links to them.
class FakeSysfs {
public:
    using Attributes = std::map<std::string, std::string>;

    FakeSysfs() { std::filesystem::create_directories(root() / "class" / "net"); }
    std::filesystem::path root() const { return folder_.path(); }
    std::filesystem::path devicePath(const std::string& path) const { return root() / "devices" / path; }

    /// A device folder with attribute files (each written with the kernel's trailing newline),
    /// on a bus (its "subsystem" link) and bound to a driver when they are given.
    std::filesystem::path device(const std::string& path, const Attributes& attributes = {},
                                 const std::string& bus = "", const std::string& driver = "") {
        const auto at = devicePath(path);
        std::filesystem::create_directories(at);
        for (const auto& [name, value] : attributes) {
            write(at / name, value + "\n");
        }
        if (!bus.empty()) {
            std::filesystem::create_directories(root() / "bus" / bus / "devices");
            std::filesystem::create_directory_symlink(root() / "bus" / bus, at / "subsystem");
        }
        if (!driver.empty()) {
            const auto drivers = root() / "bus" / (bus.empty() ? "other" : bus) / "drivers" / driver;
            std::filesystem::create_directories(drivers);
            std::filesystem::create_directory_symlink(drivers, at / "driver");
        }
        return at;
    }
    /// A network interface whose device is the one at `path` (none for a virtual link).
    void interface(const std::string& name, const std::string& path = "") {
        std::filesystem::create_directories(root() / "class" / "net" / name);
        if (!path.empty()) {
            std::filesystem::create_directory_symlink(devicePath(path), root() / "class" / "net" / name / "device");
        }
    }
    /// A device on the Thunderbolt bus: its folder, its uevent's DEVTYPE and its link in
    /// bus/thunderbolt/devices.
    std::filesystem::path thunderbolt(const std::string& path, const std::string& type, Attributes attributes = {},
                                      const std::string& driver = "") {
        attributes["uevent"] = "DEVTYPE=" + type;
        const auto at = device(path, attributes, "thunderbolt", driver);
        std::filesystem::create_directory_symlink(at, root() / "bus" / "thunderbolt" / "devices" / at.filename());
        return at;
    }
    /// Links `from` (a "connector" link, say) to the device at `path`.
    void link(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::filesystem::create_directories(from.parent_path());
        std::filesystem::create_directory_symlink(to, from);
    }
    /// A device's entry in a class folder (class/typec/port0, class/udc/...).
    void classEntry(const std::string& className, const std::filesystem::path& device) {
        std::filesystem::create_directories(root() / "class" / className);
        std::filesystem::create_directory_symlink(device, root() / "class" / className / device.filename());
    }
    /// A USB device's link in bus/usb/devices.
    void usbEntry(const std::filesystem::path& device) {
        std::filesystem::create_directories(root() / "bus" / "usb" / "devices");
        std::filesystem::create_directory_symlink(device, root() / "bus" / "usb" / "devices" / device.filename());
    }
    static void write(const std::filesystem::path& file, const std::string& content) {
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    TemporaryFolder folder_;
};

} // namespace ov::testing
