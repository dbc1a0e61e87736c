/*
 * Maps a command number to one host media call; true means only that a call was made, not that the
 * source acted on it.
 */
#include "core/host/media_command.h"

#include <algorithm>

namespace r417 {

bool mediaCommand(obs_source_t *source, int64_t command, int64_t ms)
{
	if (!source)
		return false;
	switch (command) {
	case 0:
		obs_source_media_restart(source);
		return true;
	case 1:
		obs_source_media_play_pause(source, true);
		return true;
	case 2:
		obs_source_media_play_pause(source, false);
		return true;
	case 3:
		obs_source_media_set_time(source, std::max<int64_t>(ms, 0));
		return true;
	default:
		return false;
	}
}

} // namespace r417
