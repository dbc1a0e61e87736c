/*
 * Resolves the host's getter by name, asks it for a table and passes that on only once version,
 * size and calls have been checked. Nothing is cached: each lookup asks again.
 */
#include "workspace/frontend_preview_api08.h"

#include "core/host/module_log.h"
#include "core/host/obs_compat.h"

#include <atomic>

const frontend_preview_api08 *acceptFrontendPreviewApi(frontend_preview_get_api08 get, const char **what)
{
	const char *reason = nullptr;
	const frontend_preview_api08 *table = get ? get(kFrontendPreviewApiVersion, kFrontendPreviewApiSize) : nullptr;
	// The order guards the reads: the table's fields are looked at only when it is not null, its
	// calls only when version and size match.
	if (!get)
		reason = "not offered by the host";
	else if (!table)
		reason = "refused version 1";
	else if (table->version != kFrontendPreviewApiVersion || table->size != kFrontendPreviewApiSize)
		reason = "wrong version or size";
	else if (!table->begin_overlay || !table->end_overlay || !table->overlay_active)
		reason = "incomplete table";
	if (what)
		*what = reason;
	return reason ? nullptr : table;
}

const frontend_preview_api08 *lookupFrontendPreviewApi()
{
	auto get = reinterpret_cast<frontend_preview_get_api08>(compat::frontendSymbol(kFrontendPreviewApiExport));
	const char *reason = nullptr;
	const frontend_preview_api08 *table = acceptFrontendPreviewApi(get, &reason);
	static std::atomic<bool> reported{false};
	// exchange lets only the first refusal log, even with parallel lookups; a successful one
	// leaves the flag alone.
	if (!table && !reported.exchange(true))
		r417_log_workspace(LOG_INFO, "main-preview extension %s: %s; tool overlays on the main preview are off",
				   kFrontendPreviewApiExport, reason);
	return table;
}
