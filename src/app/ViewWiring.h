#pragma once
// Plugs the views of the main window into its content: the calendar page, the composer and the post detail sheet,
// with the services they take from the container, and the settings page in its window and in the main window.
// The container must outlive the window.
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/settings/SettingsServices.h"

namespace vesko {

class AppContainer;
class AppearanceController;
class MainWindow;

struct OnboardingServices;

// `appearance` (may be null) is told when the settings change the appearance; it must outlive the window.
void wireViews(MainWindow &window, AppContainer &container, AppearanceController *appearance = nullptr);
// The first-run guide's AI and connection sheets (opened over the guide itself).
void completeGuideServices(OnboardingServices &guide, AppContainer &container);

// The compact website import the project profile forms offer ("Remplir depuis mon site").
ProjectProfileEditor::ImportPanelFactory websiteImportPanel(AppContainer &container);

// What the settings page takes from the container.
SettingsServices settingsServices(AppContainer &container, AppearanceController *appearance);

} // namespace vesko
