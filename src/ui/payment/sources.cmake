# The payment screen: its controller and its route binding (the view lives
# in paymentview/).
target_sources(pos_ui PRIVATE
    payment/payment_controller.h payment/payment_controller.cpp
    payment/payment_binding.h payment/payment_binding.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
