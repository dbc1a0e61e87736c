// The matting filter's custom clean plate: the requested path, its load on
// the graphics thread, its status against the frame size, and the plate that
// each frame keys against.
#pragma once

#include "core/filter/matting_settings.h"

#include <obs.h>
#include <graphics/image-file.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace r417 {

// The plate chosen for one frame.
struct FramePlate {
	gs_texture_t *texture = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
	bool matches = false;
};

// What identifies a file's contents cheaply: whether it exists, its size and
// its modification time.
struct FileStamp {
	bool exists = false;
	uint64_t size = 0;
	int64_t mtime = 0;
	bool operator==(const FileStamp &o) const { return exists == o.exists && size == o.size && mtime == o.mtime; }
	bool operator!=(const FileStamp &o) const { return !(*this == o); }
	static FileStamp of(const std::string &path);
};

class CleanPlate {
public:
	CleanPlate() = default;
	~CleanPlate();
	CleanPlate(const CleanPlate &) = delete;
	CleanPlate &operator=(const CleanPlate &) = delete;

	// Any thread (update). A different path starts a new request; the same
	// path starts one only when its file changed since it was loaded.
	void request(const std::string &path);

	// Graphics thread, inside the graphics context, once per frame: loads a
	// new request and judges the plate against the frame size. True when the
	// status changed (the caller refreshes the property sheet).
	bool refresh(uint32_t width, uint32_t height);

	// Graphics thread, once per frame: the custom plate when it is current and
	// exactly the frame's size, else the built-in plate (1 × 1).
	FramePlate choose(uint32_t width, uint32_t height, gs_texture_t *builtin) const;

	int32_t status() const;
	std::string path() const;
	uint64_t loadsStarted() const;

	// Inside the graphics context: frees the loaded image.
	void releaseGraphics();

private:
	bool setStatus(int32_t value); // under lock_

	mutable std::mutex lock_;
	std::string path_;
	uint64_t requested_gen_ = 0;
	uint64_t loaded_gen_ = 0;
	int32_t status_ = kPlateDefault;
	gs_image_file_t custom_{};
	FileStamp loaded_stamp_;
	uint64_t loads_started_ = 0;
};

} // namespace r417
