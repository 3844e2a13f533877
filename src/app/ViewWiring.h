#pragma once
// Plugs the views of the main window into its content: the calendar page, the composer and the post detail sheet,
// with the services they take from the container. The container must outlive the window.
namespace vesko {

class AppContainer;
class MainWindow;

struct OnboardingServices;

void wireViews(MainWindow &window, AppContainer &container);
// The first-run guide's AI and connection sheets (opened over the guide itself).
void completeGuideServices(OnboardingServices &guide, AppContainer &container);

} // namespace vesko
