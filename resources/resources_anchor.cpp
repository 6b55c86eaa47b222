// The resource library needs one translation unit of its own; the embedded files are attached by
// qt_add_resources as object files that every consumer links.
namespace korvane::resources {
int anchor = 0;
}
