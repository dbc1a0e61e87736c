// The web page's node operations: the selection and lock buttons, the value
// rows, smoothing and the density change.
#include "grade_tools/warper_tool.h"

#include "grade_tools/warper_lattice.h"

void Warper::modify(int op)
{
	const QSet<int> before = selection;
	if (!warper08::changesRecord(op)) {
		selection = warper08::selectionOperation(lattice(), before, op);
		sync();
		return;
	}
	applyEdit([&] { warper08::recordOperation(lattice(), before, op); });
}

void Warper::setComponent(int which, double value)
{
	warper08::setComponent(lattice(), selection, which, value);
}

void Warper::soften(int which, bool full)
{
	applyEdit([&] { warper08::soften(lattice(), selection, which, full); });
}

void Warper::resolution(int count, bool first)
{
	if (syncing || !warper08::resolutionAccepted(page, count, first))
		return;
	applyEdit([&] {
		warper08::applyResolution(params, page, count, first);
		selection.clear();
		dropPreviewImage();
	});
}
