// The planners of library calls and of control forms that plans do not cover
// yet. Each declines, so that a form with such a head is evaluated by the
// Bel-level evaluator; the dispatch already makes the tests that guard them.
#include "compiled/plan/planner.h"

namespace vorl::compiled::plan {

Result<Value> public_plan_pattern_let(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_fresh_let_body(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_atomic_equality(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_find(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_map(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_sort(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_read_queue(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_repeat(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_do_with_literal_tail(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_real_arithmetic(Evaluator&, Value const&, Value const&, Value const&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_library_call(Evaluator&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_immediate_ccc(Evaluator&, Value const&, Value const&, Value const&) { return Value(); }
Result<Value> public_plan_immediate_catch(Evaluator&, Value const&, Value const&, Value const&) { return Value(); }

} // namespace vorl::compiled::plan
