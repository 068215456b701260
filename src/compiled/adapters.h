// The adapters that make native entries of compiled translations: each calls
// one translation, with the argument slice alone, with the evaluator, or with
// the evaluator's literal vector, and answers its value as the call's value
// and its error text unchanged. The table names an adapter as, for example,
// evaluator_entry<vorl_reader_dispatch>; adapters never decline.
#pragma once

#include "compiled/forward.h"
#include "value/value.h"
#include "support/result.h"
#include "machine/step.h"
#include "compiled/host.h"

#include <span>

namespace vorl::compiled {

inline NativeOutcome native_answer(Result<Value> result)
{
    if (result.is_error())
        return NativeOutcome::failure(result.release_error().message);
    return NativeOutcome::value(result.release_value());
}

template<Result<Value> (*Translation)(std::span<Value const>)>
NativeOutcome slice_entry(Evaluator&, std::span<Value const> arguments)
{
    return native_answer(Translation(arguments));
}

template<Result<Value> (*Translation)(Evaluator&, std::span<Value const>)>
NativeOutcome evaluator_entry(Evaluator& evaluator, std::span<Value const> arguments)
{
    return native_answer(Translation(evaluator, arguments));
}

template<Result<Value> (*Translation)(std::span<Value const>, std::span<Value const>)>
NativeOutcome literal_entry(Evaluator& evaluator, std::span<Value const> arguments)
{
    return native_answer(Translation(host::literals(evaluator), arguments));
}

} // namespace vorl::compiled
