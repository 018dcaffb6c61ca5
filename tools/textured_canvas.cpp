/*
 * Paints a canvas by enlarging a small grid of random colours and then drawing random shapes over
 * it, later ones covering earlier ones.
 */
#include "tools/textured_canvas.h"

#include <opencv2/imgproc.hpp>

cv::Mat textured_canvas(cv::Size size, cv::RNG& rng, const CanvasTexture& texture) {
  // The division rounds down, so the two extra cells keep the grid from running short: 640 / 24
  // gives 26, plus 2 is 28.
  cv::Mat coarse(size.height / texture.noise_cell + 2, size.width / texture.noise_cell + 2,
                 CV_8UC3);
  rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(40), cv::Scalar::all(215));
  cv::Mat canvas;
  cv::resize(coarse, canvas, size, 0, 0, cv::INTER_CUBIC);
  // A 640x480 canvas gets 307200 / 2500 = 122 shapes.
  const int shapes = size.area() / texture.area_per_shape;
  for (int s = 0; s < shapes; ++s) {
    const cv::Scalar colour(rng.uniform(texture.darkest_shape, 256),
                            rng.uniform(texture.darkest_shape, 256),
                            rng.uniform(texture.darkest_shape, 256));
    const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
    const int extent = rng.uniform(texture.smallest, texture.largest);
    // One shape in three, on average, is a disc.
    if (rng.uniform(0, 3) == 0)
      cv::circle(canvas, at, extent / 2, colour, cv::FILLED, cv::LINE_AA);
    else
      cv::rectangle(canvas,
                    cv::Rect(at, cv::Size(extent, rng.uniform(texture.smallest, texture.largest))),
                    colour, cv::FILLED);
  }
  return canvas;
}
