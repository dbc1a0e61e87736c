// Host calls missing from older libobs releases, in one place. Each helper uses
// the host's own call where the headers we build against have it.
#pragma once

#include <obs.h>
#include <util/config-file.h>

#include <string>

class QWidget;

namespace compat {

// ---- Source identity -------------------------------------------------------
// A persistent id per source. Hosts before 29.1 have none: the id is kept in the
// source's private settings under kUuidKey, created on first use and issued
// anew when another live source already holds it (a duplicate copies private
// settings). On those hosts `create` runs before the saved private settings are
// attached, so never resolve or cache the id inside a create callback.
constexpr const char *kUuidKey = "compat_uuid";

// The source's id; empty for null.
std::string sourceUuid(obs_source_t *source);
// A new reference to the live source with this id, or null.
obs_source_t *sourceByUuid(const char *uuid);
// Drops the id index (module unload).
void releaseSourceIndex();

// ---- Settings --------------------------------------------------------------
// JSON of the settings with every item's effective value (user value, else
// default), recursively through objects and arrays; read through a private
// copy on every host, so `data` is not written to (core/host/data_json.h).
// A list keeps its first 4096 entries, an outermost list and the lists in its
// entries 65536 in all (logged).
std::string dataJsonWithDefaults(obs_data_t *data);

// ---- Graphics tasks ----------------------------------------------------------
// False when a waited graphics task would never run: video not initialised,
// video output stopped, or the module unloading (the host stops its graphics
// thread before it unloads modules). Callers then run the task in place.
bool graphicsTasksAvailable();
// True on the host's graphics thread.
bool onGraphicsThread();
// Queues fn(param) on the graphics task queue, as obs_queue_task does, and
// queues it again when a video reset drops the host's queue before it ran.
// Until it runs, param stays listed (reachable): a task queued as the host
// stops its graphics thread for good is dropped unrun.
void queueGraphicsTask(void (*fn)(void *), void *param);
// Runs fn(param) on the graphics task queue and waits; runs it in place on the
// graphics thread or when graphics tasks are not available.
void runGraphicsTaskWait(void (*fn)(void *), void *param);
void setModuleUnloading(bool unloading);
bool moduleUnloading();

// ---- Scene items -------------------------------------------------------------
// The item's transform: position, rotation, scale, alignment and bounds, and
// on hosts that have it (30.1+) the bounds crop flag. Crop is separate
// (obs_sceneitem_get_crop / set_crop) on every host.
void sceneItemInfo(obs_sceneitem_t *item, obs_transform_info *info);
void setSceneItemInfo(obs_sceneitem_t *item, const obs_transform_info *info);
// Whether the item crops its source to its bounds box; hosts before 30.1 have
// no bounds crop (false).
bool sceneitemBoundsCrop(const obs_sceneitem_t *item);

// ---- Front-end extensions ----------------------------------------------------
// An export of the host's front-end library, looked up without loading it, else
// in the process' global scope; null when neither has the symbol.
void *frontendSymbol(const char *name);

// ---- Front-end docks and user configuration ----------------------------------
// UI thread only. Puts `widget` into a dock with this id and title in the
// host's main window (right dock area) and lists it in the host's Docks menu.
// False when there is no main window, the id is taken or the host refuses;
// the widget is then left without a parent for the caller to delete.
bool addDockById(const char *id, const char *title, QWidget *widget);
// Removes the dock with this id and deletes it with its widget; nothing for
// an unknown id or a dock already gone.
void removeDock(const char *id);
// The front-end's per-user configuration; null without a front-end.
config_t *userConfig();

} // namespace compat
