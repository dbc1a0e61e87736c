// The web page's node operations: the selection and lock buttons, the value
// rows, smoothing and the density change.
#include "grade_tools/warper_tool.h"

#include "grade_tools/warper_lattice.h"

namespace {

warper08::Lattice latticeOf(const Warper &w)
{
	return {w.params, w.page, w.grid};
}

} // namespace

void Warper::modify(int op)
{
	const QSet<int> before = selection;
	if (!warper08::changesRecord(op)) {
		selection = warper08::selectionOperation(latticeOf(*this), before, op);
		sync();
		return;
	}
	applyEdit([&] { warper08::recordOperation(latticeOf(*this), before, op); });
}

void Warper::setComponent(int which, double value)
{
	warper08::setComponent(latticeOf(*this), selection, which, value);
}

void Warper::soften(int which, bool full)
{
	applyEdit([&] { warper08::soften(latticeOf(*this), selection, which, full); });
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
