#pragma once

#include "platform/container/async_value.h"
#include "platform/container/container.h"

#include <exception>
#include <memory>

namespace korvane::detail {

// A synchronous read as a provider's value: its failure becomes the error state instead of
// failing the provider, so a screen shows it and the next invalidation reads again.
template<class T, class Read>
std::shared_ptr<AsyncValue<T>> readValue(Read read)
{
    try {
        return std::make_shared<AsyncValue<T>>(AsyncValue<T>::data(read()));
    } catch (...) {
        return std::make_shared<AsyncValue<T>>(AsyncValue<T>::error(std::current_exception()));
    }
}

// A list holder's factory: the holder is made with its reference and built at once.
template<class Holder>
typename Provider<Holder>::Factory builtHolder()
{
    return [](Ref &ref) {
        auto holder = std::make_shared<Holder>(ref);
        holder->build();
        return holder;
    };
}

} // namespace korvane::detail
