# The payment screen's controller in its parts: the lines and amounts, the
# document's type, series and date, sharing the sold ticket, and paying (the
# view lives in paymentview/, the route binding in app/).
target_sources(pos_ui PRIVATE
    payment/payment_lines.h payment/payment_lines.cpp
    payment/payment_document_choice.h payment/payment_document_choice.cpp
    payment/payment_sharing.h payment/payment_sharing.cpp
    payment/payment_controller.h payment/payment_controller.cpp
)
target_include_directories(pos_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
