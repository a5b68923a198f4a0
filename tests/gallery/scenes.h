#pragma once

#include <QList>
#include <QString>
#include <functional>

class HomePage;

// One picture of the gallery: a name and what to do on a fresh home page (with a fresh
// CommonState) before the picture is taken: choose a tab, set the state, open a dialog and take
// it to a step.
struct GalleryScene {
  QString name;
  std::function<void(HomePage&)> setUp;
};

QList<GalleryScene> galleryScenes();
