/*
 * Asks the host to skip a filter that is still attached.
 */
#include "core/filter/filter_pass_through.h"

namespace r417 {

void filterPassThrough(obs_source_t *filter)
{
	if (filter && obs_filter_get_target(filter) && obs_filter_get_parent(filter))
		obs_source_skip_video_filter(filter);
}

} // namespace r417
