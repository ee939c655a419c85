#include "recordingnavigatorcontext.h"

#include "services/locator.h"

RecordingNavigatorContext::RecordingNavigatorContext()
{
    locator().globalServices().navigatorKey.attach(this);
}

RecordingNavigatorContext::~RecordingNavigatorContext()
{
    locator().globalServices().navigatorKey.detach(this);
}
