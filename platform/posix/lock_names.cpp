// The names a UUCP lock on a device goes by, as the programs that take such locks spell them.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "port_checks.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixbios {
namespace {

void add(LockNames *out, const char *name, size_t len)
{
    if (len == 0 || len >= sizeof out->name[0] || out->count == MAX_LOCK_NAMES)
        return;
    for (size_t i = 0; i < out->count; i++)
        if (strlen(out->name[i]) == len && memcmp(out->name[i], name, len) == 0)
            return;
    memcpy(out->name[out->count], name, len);
    out->name[out->count][len] = '\0';
    out->count++;
}

// A path's last part (cu, picocom, screen) and, under the devices' folder,
// the rest of it with '/' written as '_' (minicom: serial_by-id_usb-...).
void add_path(LockNames *out, const char *path, const char *dev_dir)
{
    const char *slash = strrchr(path, '/');
    const char *last = slash != nullptr ? slash + 1 : path;
    add(out, last, strlen(last));
    char flat[NAME_MAX + 1];
    if (flat_lock_name(path, dev_dir, flat, sizeof flat))
        add(out, flat, strlen(flat));
}

// Each link in dev_dir/<folder> that leads to the device.
void add_links(LockNames *out, const char *dev_dir, const char *folder, dev_t rdev)
{
    char dir_path[PATH_MAX];
    snprintf(dir_path, sizeof dir_path, "%s/%s", dev_dir, folder);
    DIR *dir = opendir(dir_path);
    if (dir == nullptr)
        return;
    while (const struct dirent *entry = readdir(dir)) {
        struct stat st;
        if (entry->d_name[0] == '.' || fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 ||
            !S_ISCHR(st.st_mode) || st.st_rdev != rdev)
            continue;
        char link[PATH_MAX];
        if (snprintf(link, sizeof link, "%s/%s", dir_path, entry->d_name) < static_cast<int>(sizeof link))
            add_path(out, link, dev_dir);
    }
    closedir(dir);
}

} // namespace

bool flat_lock_name(const char *device, const char *dev_dir, char *name, size_t size)
{
    size_t root = strlen(dev_dir);
    const char *rest = device;
    if (strncmp(device, dev_dir, root) == 0 && device[root] == '/')
        rest = device + root + 1;
    else if (const char *slash = strrchr(device, '/'))
        rest = slash + 1;
    size_t len = strlen(rest);
    if (len == 0 || len >= size)
        return false;
    for (size_t i = 0; i <= len; i++)
        name[i] = rest[i] == '/' ? '_' : rest[i];
    return true;
}

void lock_names(const char *path, const char *device, dev_t rdev, const char *dev_dir, LockNames *out)
{
    out->count = 0;
    add_path(out, path, dev_dir);
    if (device != nullptr)
        add_path(out, device, dev_dir);
    for (const char *const *folder = unixos::LINE_LINK_DIRS; *folder != nullptr; folder++)
        add_links(out, dev_dir, *folder, rdev);
}

} // namespace posixbios
