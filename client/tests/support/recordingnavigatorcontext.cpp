#include "recordingnavigatorcontext.h"

#include "core/support/locator.h"

RecordingNavigatorContext::RecordingNavigatorContext()
{
    locator().globalServices().navigatorKey.attach(this);
}

RecordingNavigatorContext::~RecordingNavigatorContext()
{
    locator().globalServices().navigatorKey.detach(this);
}
