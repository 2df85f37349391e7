#pragma once

#include <glib-object.h>

#include <memory>

namespace velvor {

// Owners of one reference (or one allocation) of GLib's kinds, so that no
// path has to remember an unref.
template <auto release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* object) const {
    if (object) release(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, ReleaseWith<g_free>>;

}  // namespace velvor
