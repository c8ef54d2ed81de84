#pragma once

#include "DialogLayout.h"
#include "DialogUnits.h"

#include <QHash>
#include <QWidget>

class QButtonGroup;

namespace velkor {

// The controls of one dialog template, created as children of one window at their
// template rectangles and reached by control number. Each numbered control is also named
// "c<number>" so that tests find it with findChild.
class DialogControls {
public:
    // Creates every control of the template in table order (which is the tab order).
    // Frames are kept beneath the controls they hold.
    void Build(QWidget& parent, const DialogTemplate& dialog, DialogBaseUnits base);

    QWidget* Widget(int id) const { return widgets_.value(id, nullptr); }
    template <class T> T* Get(int id) const { return qobject_cast<T*>(Widget(id)); }
    // A label that nothing refers to by number, found by its caption.
    QWidget* StaticLabel(const QString& caption) const { return staticLabels_.value(caption, nullptr); }

    // The window size of the template in pixels.
    static QSize WindowSize(const DialogTemplate& dialog, DialogBaseUnits base);
    static QString ObjectName(int id) { return QStringLiteral("c%1").arg(id); }

private:
    QHash<int, QWidget*> widgets_;
    QHash<QString, QWidget*> staticLabels_;
    QButtonGroup* radioGroup_ = nullptr;
};

} // namespace velkor
