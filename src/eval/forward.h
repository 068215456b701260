// Forward declarations of the evaluator state.
#pragma once

namespace vorl::eval {

class Evaluator;
class GlobalBindings;
struct GlobalCacheEntry;
class Scope;
struct Closure;
enum class Primitive : unsigned char;

} // namespace vorl::eval
