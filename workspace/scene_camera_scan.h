// The cameras of a scene, nested scenes and groups included, and which of them
// are selected (an item inside a selected group or scene counts as selected),
// scanned in a graphics task between renders: the host's scene walk waits
// while the graphics thread renders that scene. The UI thread never waits
// for the task; the task holds no strong reference until it runs. UI thread.
#pragma once

#include <QString>

#include <obs.h>

#include <memory>
#include <set>

class SceneCameraScan {
public:
	struct Result {
		QString sceneUuid; // empty when the scene was gone before the scan ran
		std::set<QString> cameras;
		std::set<QString> selected;
	};

	SceneCameraScan();
	~SceneCameraScan();
	SceneCameraScan(const SceneCameraScan &) = delete;
	SceneCameraScan &operator=(const SceneCameraScan &) = delete;

	// Queues a scan of `scene` unless one is on its way; runs it in place
	// when graphics tasks cannot run.
	void request(obs_source_t *scene);
	// A scan queued and not yet taken in.
	bool pending() const;
	// The finished scan, once; false while none is ready.
	bool take(Result *out);
	// Lets a scan on its way go: it is never taken in (the host stopped, or a
	// new host starts).
	void forget();

	// Scans `scene` here, on any thread.
	static Result scanNow(obs_source_t *scene);

	struct Mailbox;

private:
	std::shared_ptr<Mailbox> box;
	bool requested = false;
};
