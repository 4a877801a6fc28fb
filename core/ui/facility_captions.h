#pragma once
// Captions of a form that name a Windows facility name the Linux one beside
// it (core/facility_names.h): its title and its labels, buttons, check
// boxes, group boxes and tabs. Every TVXForm does this each time it is shown.
class QWidget;

namespace vx {

void AddLinuxFacilityNames(QWidget* form);

}  // namespace vx
