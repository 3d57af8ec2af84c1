// Owning handles for GObject references and for GLib's other counted types.
#pragma once

#include <memory>

#include <glib-object.h>

namespace shell {

template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns.
    explicit GObjectPtr(T* adopted)
        : object_(adopted)
    {
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : object_(other.object_)
    {
        other.object_ = nullptr;
    }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    GObjectPtr(GObjectPtr const&) = delete;
    GObjectPtr& operator=(GObjectPtr const&) = delete;
    ~GObjectPtr() { reset(); }

    void reset()
    {
        if (object_)
            g_object_unref(object_);
        object_ = nullptr;
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Owns one reference of a counted non-GObject type (GVariant, GBytes, boxed
// WebKit types), released with `Release`: the member counterpart of g_autoptr.
// Unique: it is moved, never shared, and releases its one reference.
template<typename T, auto Release>
struct ReleaseWith {
    void operator()(T* pointer) const { Release(pointer); }
};
template<typename T, auto Release>
using UniqueRef = std::unique_ptr<T, ReleaseWith<T, Release>>;

}
