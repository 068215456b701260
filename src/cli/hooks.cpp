/*
 * Fills one hook record with functions from three higher layers and hands it to the evaluator
 * whole.
 */
#include "cli/hooks.h"

#include "compiled/plan/plan.h"
#include "document/loading.h"
#include "evaluator/evaluator.h"
#include "repl/repl_host.h"

namespace vorl::cli {

void install_hooks()
{
    evaluator::install_hooks({ .run_source = document::evaluate_source, .repl_host = repl::host, .plan = compiled::plan::make_public_plan });
}

} // namespace vorl::cli
