// Fault injection for the raster workers' allocations (tests only). Production
// code asks raster_fault_take before each guarded allocation; nothing is armed
// unless a test arms it.
#pragma once

namespace r417 {

enum class raster_fault_site {
	safety_raster,  // image or plane of a safety-region raster
	mask_raster,    // image or plane of a grading-mask raster
	safety_texture, // GPU texture of a safety-region raster
	mask_texture,   // GPU texture of a grading-mask raster
};

// The next `times` allocations at the site fail; a negative count makes every one
// fail until the site is armed again with 0.
void raster_fault_arm(raster_fault_site site, int times);
// True when this allocation is to fail (consumes one armed failure).
bool raster_fault_take(raster_fault_site site);

} // namespace r417
