// Data built into the program at build time: the texts of the built-in library
// documents and the startup images. The definitions are generated C++ (see
// tools/embed.cpp) compiled into static libraries of their own, not into the
// core: the program and the tests link the real data, while the image builder,
// which links the core to produce the images, links a stub with empty images.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorl::support::embedded {

// One embedded file: its name and its bytes, which live for the whole run.
struct Blob {
    std::string_view name;
    std::string_view bytes;
};

// The built-in library documents, named by their file names.
std::span<Blob const> library_texts();

// The startup images, named by the image builder; empty in the builder's stub.
std::span<Blob const> startup_images();

// The names of the four startup images among startup_images(): the router
// (command-line routing only), the command-line evaluator (library and
// standard library), the library, and the REPL.
inline constexpr std::string_view ROUTER_IMAGE = "router";
inline constexpr std::string_view CLI_IMAGE = "cli";
inline constexpr std::string_view LIBRARY_IMAGE = "library";
inline constexpr std::string_view REPL_IMAGE = "repl";

// The bytes of the blob called [name] in [blobs], if there is one.
inline std::optional<std::string_view> find(std::span<Blob const> blobs, std::string_view name)
{
    for (auto const& blob : blobs) {
        if (blob.name == name)
            return blob.bytes;
    }
    return std::nullopt;
}

} // namespace vorl::support::embedded
