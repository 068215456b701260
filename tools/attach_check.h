// The build's check that the compiled library attaches to the startup images
// it is built into: a definition edited in library/ without its row texts
// regenerating, a literal path that no longer lands on its string, or a
// rebound core primitive would otherwise leave vorl silently interpreted.
#pragma once

#include "support/result.h"
#include "compiled/table.h"

#include <cstdint>
#include <span>

namespace vorl::attach_check {

// Decodes [image] as vorl decodes its startup images and checks that the rows
// of [rows] attach, with the REPL rows when [include_repl] (attach_failure,
// whatever VORL_AOT_DISABLE says), and that every literal site of those rows
// holds the text that compiled code expects. The error names the first row or
// binding that fails and why. Installs nothing.
Result<void> check_image(std::span<uint8_t const> image, std::span<compiled::TableRow const> rows,
    std::span<compiled::RowText const> texts, bool include_repl = false);

// Decodes [image] twice and attaches the compiled library (with the REPL rows
// when [include_repl]) once from the image's attach section and once in full,
// whatever VORL_AOT_DISABLE says; fails unless both attach and the two
// evaluators come out the same: every pair's library flag, every closure's
// entry, arguments and stamp, the literals and the library snapshot, matched
// through the shape of the heap.
Result<void> check_prepared(std::span<uint8_t const> image, bool include_repl);

// Checks the accelerated library names against [image]: every name the host
// serves has its host closure, every closure the guarded call may run in
// place of a compared definition is recorded by the library snapshot (its
// definition reads as the host closure's), and every function a plan calls
// directly is a row of [rows], so that attaching checks its text. The error
// names the first name that fails.
Result<void> check_accelerated(std::span<uint8_t const> image, std::span<compiled::TableRow const> rows);

} // namespace vorl::attach_check
