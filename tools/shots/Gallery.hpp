#pragma once
// A page of every kit control in each of its states, for screenshots.
class QWidget;

namespace kovra::shots {

QWidget* makeGallery();

} // namespace kovra::shots
