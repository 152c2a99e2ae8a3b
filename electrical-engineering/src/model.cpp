// The built-in electrical engineering model: filled by the topics.
namespace ee {
int model_placeholder() { return 0; }
}
