#pragma once

#include <QString>

#include <cstring>
#include <span>

namespace scanlet
{

// Scanner bytes become text one byte to one character, up to the first zero byte and never
// past the end of the buffer, whether or not the library ended the text. The window's
// extraction and scanlet-cli store the same texts for the same barcode.
inline QString scannerText(std::span<const char> buffer)
{
    const auto* zero = static_cast<const char*>(std::memchr(buffer.data(), 0, buffer.size()));
    const std::size_t length = zero ? static_cast<std::size_t>(zero - buffer.data()) : buffer.size();
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(length));
}

} // namespace scanlet
