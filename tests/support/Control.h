#pragma once

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// The control of a window under its design name (its objectName in the window's .ui), as a T.
// A missing control fails the calling test, which then ends with an exception rather than on
// a null pointer.
template <class T> T* Control(const QWidget& form, const char* name)
{
    T* control = form.findChild<T*>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
    if (!control) {
        const std::string what = std::string("no ") + T::staticMetaObject.className() + " named "
            + name + " in " + form.metaObject()->className();
        ADD_FAILURE() << what;
        throw std::logic_error(what);
    }
    return control;
}
