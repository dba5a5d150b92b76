#pragma once
// The grid as a screen reader sees it: a table of its titles, row marks and cells, as Qt's own
// table interface lays it out (so that the events the view sends with a child's place name the
// same child), with one difference that matters to a blind user: a cell is focused only while the
// grid itself has the keyboard and the cell is current. Qt's own reports the current cell focused
// wherever the keyboard is (on a button, in the cell editor over it).

class QAccessibleInterface;
class QObject;
class QString;

// The factory for the grid's accessible interface; installed once, by the first grid.
QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object);
