/*
 * Works out what an edit or an undo changes in the settings of one editor page. Each change is
 * expressed as a patch of values to set plus a list of keys to reset, and for undo as JSON text of
 * the page before and after. Pages are told apart by key name, and values are compared through
 * their JSON form. diffEdit produces the entry whose texts, once parsed, are what diffUndo
 * compares with the current settings.
 */
#include "editors/region_edit_diff.h"

#include "core/host/data_json.h"

#include <cstring>
#include <utility>

using r417::DataRef;

namespace {

bool startsWith(const char *key, const char *prefix)
{
	return std::strncmp(key, prefix, std::strlen(prefix)) == 0;
}

bool equals(const char *key, const char *name)
{
	return std::strcmp(key, name) == 0;
}

bool isBackgroundKey(const char *key)
{
	return startsWith(key, "region08_key") || startsWith(key, "region08_previous_") ||
	       equals(key, "region08_capture_directory") || startsWith(key, "gkey09_") || equals(key, "key_color") ||
	       equals(key, "background_mode") || equals(key, "clean_plate_path") || equals(key, "similarity") ||
	       equals(key, "softness");
}

bool isSafetyKey(const char *key)
{
	return startsWith(key, "region08_mask") || equals(key, "region08_invert") ||
	       equals(key, "region13_keep_original");
}

// Holder of an item looked up by name.
class Item {
public:
	// The lookup returns a counted reference that the destructor gives back, which is why holders
	// cannot be copied.
	Item(obs_data_t *data, const char *key) : item(data ? obs_data_item_byname(data, key) : nullptr) {}
	~Item() { obs_data_item_release(&item); }
	Item(const Item &) = delete;
	Item &operator=(const Item &) = delete;
	obs_data_item_t *get() const { return item; }

private:
	obs_data_item_t *item;
};

bool hasValue(obs_data_item_t *item)
{
	return item && (obs_data_item_has_user_value(item) || obs_data_item_has_default_value(item));
}

// Objects and arrays are left out, so nested settings never reach a patch or an undo entry.
bool copyable(obs_data_item_t *item)
{
	switch (obs_data_item_gettype(item)) {
	case OBS_DATA_STRING:
	case OBS_DATA_NUMBER:
	case OBS_DATA_BOOLEAN:
		return true;
	default:
		return false;
	}
}

QByteArray jsonOf(obs_data_t *data)
{
	return QByteArray::fromStdString(r417::dataJson(data));
}

// Keys of src that start with prefix, user values only.
QByteArray prefixedUserValues(obs_data_t *src, const char *prefix)
{
	DataRef out(obs_data_create());
	// obs_data_item_next releases the current item as it advances, so the loop has to run to its
	// end; leaving early would leak a reference.
	for (obs_data_item_t *item = src ? obs_data_first(src) : nullptr; item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		if (name && startsWith(name, prefix) && obs_data_item_has_user_value(item) && copyable(item))
			copySettingValue(out.get(), src, name);
	}
	return jsonOf(out.get());
}

} // namespace

void UndoStack::push(UndoEntry entry)
{
	// At full depth the oldest entry is dropped to make room for the new one.
	if (entries.size() >= kUndoDepth)
		entries.erase(entries.begin());
	entries.push_back(std::move(entry));
}

bool isSharedRegionKey(const char *key)
{
	return key &&
	       (equals(key, "region08_enabled") || equals(key, "region08_width") || equals(key, "region08_height"));
}

bool isPageKey(const char *key, int page)
{
	if (!key)
		return false;
	// Tested before the page's own keys, since these belong to both pages. Any other page number
	// owns no keys.
	if (isSharedRegionKey(key))
		return page == kBackgroundPage || page == kSafetyPage;
	if (page == kBackgroundPage)
		return isBackgroundKey(key);
	if (page == kSafetyPage)
		return isSafetyKey(key);
	return false;
}

obs_data_t *pageSettings(obs_data_t *src, int page, bool userOnly)
{
	obs_data_t *out = obs_data_create();
	for (obs_data_item_t *item = src ? obs_data_first(src) : nullptr; item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		if (!isPageKey(name, page) || !copyable(item))
			continue;
		// The copy is made with the plain setters, so a default taken over here counts as a user
		// value in the result.
		if (obs_data_item_has_user_value(item) || (!userOnly && obs_data_item_has_default_value(item)))
			copySettingValue(out, src, name);
	}
	return out;
}

std::vector<std::string> unionKeys(obs_data_t *a, obs_data_t *b)
{
	// Keys of a come first, then those only in b: {x, y} and {y, z} give x, y, z.
	std::vector<std::string> keys;
	for (obs_data_item_t *item = a ? obs_data_first(a) : nullptr; item; obs_data_item_next(&item))
		keys.emplace_back(obs_data_item_get_name(item));
	const size_t fromA = keys.size();
	for (obs_data_item_t *item = b ? obs_data_first(b) : nullptr; item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		Item inA(a, name);
		if (inA.get())
			continue;
		bool listed = false;
		for (size_t i = fromA; i < keys.size() && !listed; ++i)
			listed = keys[i] == name;
		if (!listed)
			keys.emplace_back(name);
	}
	return keys;
}

void copySettingValue(obs_data_t *dst, obs_data_t *src, const char *key)
{
	if (!dst || !key)
		return;
	// A missing key leaves dst as it was; it does not clear an earlier value there.
	Item item(src, key);
	if (!hasValue(item.get()))
		return;
	switch (obs_data_item_gettype(item.get())) {
	case OBS_DATA_STRING:
		obs_data_set_string(dst, key, obs_data_item_get_string(item.get()));
		break;
	case OBS_DATA_NUMBER:
		// Integers and doubles stay apart because a double cannot hold every integer beyond 2^53.
		if (obs_data_item_numtype(item.get()) == OBS_DATA_NUM_INT)
			obs_data_set_int(dst, key, obs_data_item_get_int(item.get()));
		else
			obs_data_set_double(dst, key, obs_data_item_get_double(item.get()));
		break;
	case OBS_DATA_BOOLEAN:
		obs_data_set_bool(dst, key, obs_data_item_get_bool(item.get()));
		break;
	default:
		break;
	}
}

bool sameSettingValue(obs_data_t *a, obs_data_t *b, const char *key)
{
	// Each side is reduced to an object with at most this one key. A key missing on both sides
	// therefore compares equal, and so does a default against a user value of the same type and
	// content.
	DataRef oneA(obs_data_create());
	DataRef oneB(obs_data_create());
	copySettingValue(oneA.get(), a, key);
	copySettingValue(oneB.get(), b, key);
	return jsonOf(oneA.get()) == jsonOf(oneB.get());
}

void buildSettingsPatch(obs_data_t *oldValues, obs_data_t *newValues, obs_data_t *patch,
			std::vector<std::string> &resetKeys)
{
	for (const std::string &key : unionKeys(oldValues, newValues)) {
		if (sameSettingValue(oldValues, newValues, key.c_str()))
			continue;
		// Old {a: 1, b: 2} and new {a: 3} give the patch {a: 3} and the reset list [b].
		Item item(newValues, key.c_str());
		if (item.get() && obs_data_item_has_user_value(item.get()))
			copySettingValue(patch, newValues, key.c_str());
		else
			resetKeys.push_back(key);
	}
}

QByteArray snapshotRegions(obs_data_t *user, int page)
{
	// Takes the keys of the opposite page: the safety page records key regions, any other page the
	// masks. diffUndo uses this to see whether the other page has changed since.
	return prefixedUserValues(user, page == kSafetyPage ? "region08_key" : "region08_mask");
}

ChangeDiff diffEdit(obs_data_t *full, obs_data_t *user, const SettingsEdit &edit, int page)
{
	ChangeDiff diff;
	DataRef oldUser(pageSettings(user, page, false));
	// Must be taken before the edit runs, because the edit changes full in place.
	DataRef before(pageSettings(full, page, false));
	if (edit)
		edit(full);
	DataRef after(pageSettings(full, page, false));
	// The round trip through JSON makes an independent copy, so the changes below leave oldUser
	// intact for the comparison.
	DataRef newUser(parseEntryText(jsonOf(oldUser.get())));
	if (!newUser)
		newUser.reset(obs_data_create());
	for (const std::string &key : unionKeys(before.get(), after.get())) {
		if (sameSettingValue(before.get(), after.get(), key.c_str()))
			continue;
		// Unset first, because copying a key that the edit removed does nothing and would leave
		// the old value standing.
		obs_data_unset_user_value(newUser.get(), key.c_str());
		copySettingValue(newUser.get(), after.get(), key.c_str());
	}
	const QByteArray oldJson = jsonOf(oldUser.get());
	const QByteArray newJson = jsonOf(newUser.get());
	// An edit without effect returns with a null patch and no undo entry, although full has
	// already been through the edit.
	if (oldJson == newJson)
		return diff;
	diff.changed = true;
	diff.patch.reset(obs_data_create());
	buildSettingsPatch(oldUser.get(), newUser.get(), diff.patch.get(), diff.resetKeys);
	diff.entry = UndoEntry{oldJson, newJson, snapshotRegions(user, page)};
	return diff;
}

obs_data_t *parseEntryText(const QByteArray &json)
{
	// The caller owns the returned object. Malformed text gives null just as empty text does.
	return json.isEmpty() ? nullptr : obs_data_create_from_json(json.constData());
}

UndoDiff diffUndo(obs_data_t *before, obs_data_t *after, const QByteArray &regionSnapshot, obs_data_t *current,
		  int page)
{
	UndoDiff diff;
	diff.patch.reset(obs_data_create());
	// The shared keys also affect the other page, so they are not restored once that page's
	// regions differ from the snapshot.
	const bool otherChanged = snapshotRegions(current, page) != regionSnapshot;
	for (const std::string &key : unionKeys(before, after)) {
		const char *name = key.c_str();
		// Only a value still as the edit left it is restored. After an edit from 10 to 20, a
		// current 20 goes back to 10, while a current 30 was changed later and is kept.
		if (!isPageKey(name, page) || sameSettingValue(before, after, name) ||
		    !sameSettingValue(current, after, name) || (isSharedRegionKey(name) && otherChanged))
			continue;
		diff.restored = true;
		Item item(before, name);
		if (item.get() && obs_data_item_has_user_value(item.get()))
			copySettingValue(diff.patch.get(), before, name);
		else
			diff.resetKeys.push_back(key);
	}
	return diff;
}
