/*
 * Turns a requested image path into a texture in two halves: request() only records what is
 * wanted, and refresh() later decodes it, installs it and compares its size with the frame. Two
 * counters join the halves: request() raises requested_gen_, refresh() copies that number into
 * loaded_gen_, and the image is used only while both agree. choose() reads what refresh() left, so
 * it belongs after it in a frame.
 */
#include "core/filter/clean_plate.h"

#include "core/host/media_file_gate.h"
#include "core/host/module_log.h"

#include <obs-module.h>
#include <util/platform.h>

#include <filesystem>
#include <system_error>

namespace r417 {
namespace {

bool imageUsable(const gs_image_file_t &image)
{
	return image.loaded && image.texture;
}

} // namespace

FileStamp FileStamp::of(const std::string &path)
{
	FileStamp stamp;
	if (path.empty())
		return stamp;
	std::error_code ec;
	const std::filesystem::path p = std::filesystem::u8path(path);
	if (!std::filesystem::is_regular_file(p, ec) || ec)
		return stamp;
	stamp.exists = true;
	const auto size = std::filesystem::file_size(p, ec);
	// A failed size or time query leaves 0 in that field while exists stays true.
	stamp.size = ec ? 0 : uint64_t(size);
	const auto time = std::filesystem::last_write_time(p, ec);
	stamp.mtime = ec ? 0 : int64_t(time.time_since_epoch().count());
	return stamp;
}

CleanPlate::~CleanPlate()
{
	// The owner frees the image inside the graphics context first.
}

void CleanPlate::request(const std::string &path)
{
	// The disk is read before lock_ is taken, so a slow drive does not hold up a frame waiting for
	// the lock.
	const FileStamp stamp = FileStamp::of(path);
	std::lock_guard<std::mutex> guard(lock_);
	if (path == path_) {
		// The same path is reloaded only when its file changed since the load
		// that finished for it (an overwritten capture, say).
		const bool loadedThis = loaded_gen_ == requested_gen_;
		// A pending load will read the file anyway, so asking again adds nothing. A missing file
		// has an all-zero stamp: repeated requests return here until the file appears and exists
		// differs.
		if (path.empty() || !loadedThis || stamp == loaded_stamp_)
			return;
	}
	path_ = path;
	// A number, not a flag, exposes a request made during a load: if 4 is loading when this makes
	// it 5, refresh() drops 4 and takes 5 on its next call.
	++requested_gen_;
	status_ = path.empty() ? kPlateDefault : kPlatePending;
}

bool CleanPlate::setStatus(int32_t value)
{
	const bool changed = status_ != value;
	status_ = value;
	return changed;
}

bool CleanPlate::refresh(uint32_t width, uint32_t height)
{
	std::string path;
	uint64_t gen = 0;
	bool take = false;
	{
		std::lock_guard<std::mutex> guard(lock_);
		if (requested_gen_ != loaded_gen_) {
			path = path_;
			gen = requested_gen_;
			take = true;
			++loads_started_;
		}
	}

	bool changed = false;
	if (take) {
		int32_t outcome = kPlateDefault;
		gs_image_file_t image{};
		FileStamp stamp;
		FileGate gate = FileGate::kRegular;
		uint32_t header_w = 0, header_h = 0;
		if (!path.empty()) {
			// Stamped before decoding: if the file is rewritten meanwhile, the kept stamp is the
			// older one and the next request reloads.
			stamp = FileStamp::of(path);
			gate = imageFileGate(path, &header_w, &header_h);
			if (gate == FileGate::kMissing) {
				outcome = kPlateMissing;
			} else if (gate != FileGate::kRegular) {
				outcome = kPlateLoadFailed;
			} else {
				gs_image_file_init(&image, path.c_str());
				gs_image_file_init_texture(&image);
				if (imageUsable(image))
					outcome = image.cx == width && image.cy == height ? kPlateReady
											  : kPlateSizeMismatch;
				else
					outcome = kPlateLoadFailed;
			}
		}
		bool given_up = false;
		uint32_t plate_w = image.cx, plate_h = image.cy;
		{
			std::lock_guard<std::mutex> guard(lock_);
			if (requested_gen_ != gen) {
				given_up = true;
			} else {
				gs_image_file_free(&custom_);
				custom_ = gs_image_file_t{};
				if (imageUsable(image)) {
					custom_ = image;
					// custom_ now owns the texture; clearing the local copy keeps the free below
					// from destroying it.
					image = gs_image_file_t{};
				}
				// Recorded for failed loads too, otherwise a bad file would be decoded again every
				// frame.
				loaded_gen_ = gen;
				loaded_stamp_ = stamp;
				// setStatus() stands first so that short-circuiting cannot skip it.
				changed = setStatus(outcome) || changed;
			}
		}
		gs_image_file_free(&image);
		if (!given_up) {
			switch (outcome) {
			case kPlateDefault:
				r417_log_plate(LOG_INFO, "no custom plate; fallback=key-color path=%s size=%ux%u",
					       "built-in key-color fallback", 1u, 1u);
				break;
			case kPlateReady:
				r417_log_plate(LOG_INFO, "custom ready path=%s size=%ux%u", path.c_str(), plate_w,
					       plate_h);
				break;
			case kPlateSizeMismatch:
				r417_log_plate(
					LOG_WARNING,
					"custom unavailable reason=size-mismatch path=%s plate=%ux%u input=%ux%u; fallback=key-color",
					path.c_str(), plate_w, plate_h, width, height);
				break;
			case kPlateMissing:
				r417_log_plate(LOG_WARNING,
					       "custom unavailable reason=file-not-found path=%s; fallback=key-color",
					       path.c_str());
				break;
			default:
				if (gate == FileGate::kNotRegular)
					r417_log_plate(
						LOG_WARNING,
						"custom unavailable reason=not-a-regular-file path=%s; fallback=key-color",
						path.c_str());
				else if (gate == FileGate::kImageTooLarge)
					r417_log_plate(
						LOG_WARNING,
						"custom unavailable reason=image-too-large path=%s plate=%ux%u; fallback=key-color",
						path.c_str(), header_w, header_h);
				else
					r417_log_plate(
						LOG_WARNING,
						"custom unavailable reason=decode-or-texture-failed path=%s; fallback=key-color",
						path.c_str());
				break;
			}
		}
	}

	std::lock_guard<std::mutex> guard(lock_);
	// The frame size can change without a new load: a 1920x1080 plate turns to mismatch at
	// 1280x720 and back to ready at 1920x1080.
	if (loaded_gen_ == requested_gen_ && !path_.empty() && imageUsable(custom_)) {
		const bool fits = custom_.cx == width && custom_.cy == height;
		changed = setStatus(fits ? kPlateReady : kPlateSizeMismatch) || changed;
	}
	return changed;
}

FramePlate CleanPlate::choose(uint32_t width, uint32_t height, gs_texture_t *builtin) const
{
	FramePlate plate;
	plate.texture = builtin;
	plate.width = 1;
	plate.height = 1;
	std::lock_guard<std::mutex> guard(lock_);
	if (loaded_gen_ == requested_gen_ && !path_.empty() && imageUsable(custom_) && custom_.cx == width &&
	    custom_.cy == height) {
		// The texture is borrowed; a later refresh() that installs another load, or
		// releaseGraphics(), frees it.
		plate.texture = custom_.texture;
		plate.width = custom_.cx;
		plate.height = custom_.cy;
		plate.matches = true;
	}
	return plate;
}

int32_t CleanPlate::status() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return status_;
}

std::string CleanPlate::path() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return path_;
}

uint64_t CleanPlate::loadsStarted() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return loads_started_;
}

void CleanPlate::releaseGraphics()
{
	std::lock_guard<std::mutex> guard(lock_);
	gs_image_file_free(&custom_);
	// Path and counters stay, so choose() falls back to the built-in plate and refresh() loads
	// nothing until request() starts a new generation.
	custom_ = gs_image_file_t{};
}

} // namespace r417
